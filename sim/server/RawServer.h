#pragma once
// SCPI over a raw TCP socket on 127.0.0.1: one thread per client, each with
// its own session on the shared instrument.

#include "sim/model/Instrument.h"
#include "sim/server/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace analyzer_sim
{

class RawServer
{
public:
    // Connections served at once; each may buffer up to one capped message
    // (ScpiFramer), so this bounds the server's memory.
    static constexpr std::size_t kMaxClients = 32;

    // Binds and listens at once (port 0: a free port); throws std::runtime_error.
    // A client that sends nothing, or reads no answer, for `idleTimeout` is
    // disconnected (zero: never).
    RawServer(Instrument& instrument, std::uint16_t port, std::ostream& log, bool verbose,
              std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout);
    ~RawServer();

    std::uint16_t port() const { return port_; }

    // Serves until stopFd becomes readable, then closes every connection.
    void run(int stopFd);

private:
    struct Client
    {
        int fd = -1;
        int id = 0;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void serve(Client& client, int stopFd);
    void logLine(const std::string& line);
    void reap(bool all);

    Instrument& instrument_;
    std::ostream& log_;
    bool verbose_;
    std::chrono::milliseconds idleTimeout_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::mutex logMutex_;
    std::list<std::unique_ptr<Client>> clients_;
    int nextId_ = 1;
};

} // namespace analyzer_sim
