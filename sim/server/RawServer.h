#pragma once
// SCPI over a raw TCP socket on 127.0.0.1: one thread per client, each with
// its own session on the shared instrument.

#include "sim/model/Instrument.h"
#include "sim/server/LoopbackServer.h"

#include <cstdint>
#include <ostream>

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

    std::uint16_t port() const { return core_.port(); }

    // Serves until stopFd becomes readable, then closes every connection.
    void run(int stopFd);

private:
    // One client's socket (closed with it) and its number in the log.
    struct Client
    {
        Client(int fd, int id) : fd(fd), id(id) {}
        ~Client();
        Client(const Client&) = delete;
        Client& operator=(const Client&) = delete;
        void interrupt();

        const int fd;
        const int id;
    };

    void accept(int fd, std::uint16_t peerPort, int stopFd);
    void serve(Client& client, int stopFd);
    void logLine(const std::string& line) { core_.logLine(line); }

    Instrument& instrument_;
    bool verbose_;
    std::chrono::milliseconds idleTimeout_;
    int nextId_ = 1;
    // Last: its threads are joined before the members they use go.
    LoopbackServer<Client> core_;
};

} // namespace analyzer_sim
