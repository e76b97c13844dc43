#pragma once
// SCPI over HiSLIP on 127.0.0.1 in synchronized mode: every client session
// has a synchronous channel (program messages and answers, served by its own
// thread with its own SCPI session on the shared instrument) and an
// asynchronous one (device clear, status query, locks, message size; another
// thread). The engine sees what it sees over the raw socket: the payloads go
// through the same framer, and a DataEnd ends a program message as a line
// feed does.

#include "sim/model/Instrument.h"
#include "sim/server/HislipLocks.h"
#include "sim/server/LoopbackServer.h"
#include "toolkit/hislip/HislipCodec.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>

namespace Tollmark::Varnock::Sim
{

class HislipChannel;

struct HislipSettings
{
    // The largest Data or DataEnd payload accepted (told to clients in
    // AsyncMaximumMessageSizeResponse); payloads stream into the framer, so
    // this bounds no allocation.
    std::uint64_t maximumMessageSize = 4u << 20;
    // The largest payload of any other message; such payloads are held whole.
    std::size_t maximumControlPayload = 1024;
    // Answers go out in messages of at most this payload (or the client's limit).
    std::size_t answerPiece = 1u << 20;
    unsigned maximumSessions = 64;
    // A session whose synchronous channel carries nothing for this long (or
    // whose client reads no answer) is closed; zero: never. The asynchronous
    // channel may stay quiet for the whole session.
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    // Connections whose peer runs as another user are refused (none: every local client).
    std::optional<std::uint32_t> onlyUser;
    char vendorId[2] = {'V', 'S'};
};

class HislipServer
{
public:
    // Binds and listens at once (port 0: a free port); throws std::runtime_error.
    HislipServer(Instrument& instrument, std::uint16_t port, std::ostream& log, bool verbose,
                 HislipSettings settings = {});
    HislipServer(const HislipServer&) = delete;
    HislipServer& operator=(const HislipServer&) = delete;

    std::uint16_t Port() const { return core_.Port(); }

    // Serves until stopFd becomes readable, then closes every connection.
    void Run(int stopFd);

    struct Session; // one client: both channels and the engine

private:
    // A new connection, until its first message tells which channel it is.
    struct Connection
    {
        std::shared_ptr<HislipChannel> channel;
        void Interrupt();
    };

    void ServeConnection(const std::shared_ptr<HislipChannel>& channel, int stopFd);
    void ServeSync(const std::shared_ptr<HislipChannel>& channel,
                   const Tollmark::Varnock::Toolkit::Hislip::Header& initialize, int stopFd);
    void ServeAsync(const std::shared_ptr<HislipChannel>& channel,
                    const Tollmark::Varnock::Toolkit::Hislip::Header& asyncInitialize);
    std::shared_ptr<Session> OpenSession(const std::shared_ptr<HislipChannel>& channel);
    void EndSession(Session& session);
    void LogLine(const std::string& line) { core_.LogLine(line); }

    Instrument& instrument_;
    bool verbose_;
    HislipSettings settings_;
    HislipLocks locks_;
    std::atomic<bool> stopping_{false};

    std::mutex sessionsMutex_;
    std::map<std::uint16_t, std::weak_ptr<Session>> sessions_;
    std::uint16_t nextSessionId_ = 1;
    // Last: its threads are joined before the members they use go.
    LoopbackServer<Connection> core_;

    friend class HislipSyncServer;
    friend class HislipAsyncServer;
};

} // namespace Tollmark::Varnock::Sim
