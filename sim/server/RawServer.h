#pragma once
// SCPI over a raw TCP socket on 127.0.0.1: one thread per client, each with
// its own session on the shared instrument.

#include "sim/model/Instrument.h"
#include "sim/server/LoopbackServer.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace Tollmark::Varnock::Sim
{

class RawServer
{
public:
    // Connections served at once; each may buffer up to one capped message
    // (ScpiFramer), so this bounds the server's memory.
    static constexpr std::size_t kMaxClients = 32;

    // A client that takes longer than this to send one whole message is
    // disconnected, however steadily its bytes come.
    static constexpr std::chrono::milliseconds kDefaultMessageDeadline = std::chrono::seconds(30);

    // Binds and listens at once (port 0: a free port); throws std::runtime_error.
    // A client that sends nothing, or reads no answer, for `idleTimeout` is
    // disconnected, and so is one that has not completed a message it began
    // `messageDeadline` ago (zero: never, for each).
    RawServer(Instrument& instrument, std::uint16_t port, std::ostream& log, bool verbose,
              std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout,
              std::chrono::milliseconds messageDeadline = kDefaultMessageDeadline);

    std::uint16_t Port() const { return core_.Port(); }

    // Serves only clients that run as `user` (nothing: every local client).
    void ServeOnlyUser(std::optional<std::uint32_t> user) { core_.ServeOnlyUser(user); }

    // Serves until stopFd becomes readable, then closes every connection.
    void Run(int stopFd);

private:
    // One client's socket (closed with it) and its number in the log.
    struct Client
    {
        Client(int fd, int id) : fd(fd), id(id) {}
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        void Interrupt();

        const int fd;
        const int id;
    };

    void Accept(int fd, std::uint16_t peerPort, int stopFd);
    void Serve(Client& client, int stopFd);
    void LogLine(const std::string& line) { core_.LogLine(line); }

    Instrument& instrument_;
    bool verbose_;
    std::chrono::milliseconds idleTimeout_;
    std::chrono::milliseconds messageDeadline_;
    int nextId_ = 1;
    // Last: its threads are joined before the members they use go.
    LoopbackServer<Client> core_;
};

} // namespace Tollmark::Varnock::Sim
