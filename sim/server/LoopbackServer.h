#pragma once
// What the raw and HiSLIP servers share: the listening socket, the log and
// one thread per connection, each reaped once its connection is done.

#include "sim/server/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace Tollmark::Varnock::Sim
{

// Bytes of a message as a log line shows them: control bytes escaped, cut
// after 200 bytes with the full size told.
std::string Printable(std::string_view bytes);

// Peer is what one connection holds; Peer::Interrupt() makes a serve of it
// return soon (it shuts the socket down) and is safe to call while it runs.
template <typename Peer> class LoopbackServer
{
public:
    // Binds and listens at once (port 0: a free port); throws
    // std::runtime_error. `tag` leads the server's own log lines
    // ("hislip: stopped").
    LoopbackServer(std::uint16_t port, const std::string& what, std::ostream& log, std::string tag)
        : listener_(ListenOnLoopback(port, what)), log_(log), tag_(std::move(tag))
    {
    }
    // Interrupts and joins every connection still served.
    ~LoopbackServer() { Reap(true); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t Port() const { return listener_.port; }

    // Serves only peers that run as `user` from now on (nothing: everyone).
    void ServeOnlyUser(std::optional<std::uint32_t> user) { onlyUser_ = user; }

    void LogLine(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(logMutex_);
        log_ << line << std::endl;
    }

    // Hands each accepted socket to `accepted` until stopFd becomes
    // readable; the connections done by then are reaped first, so
    // Connections() counts those still served.
    template <typename Accepted> void AcceptUntilStopped(int stopFd, Accepted accepted)
    {
        RunAcceptLoop(
            listener_.fd, stopFd,
            [&](int fd, std::uint16_t peerPort)
            {
                std::string refusal;
                if (!AdmitPeer(fd, peerPort, onlyUser_, refusal))
                {
                    LogLine(tag_ + refusal);
                    return;
                }
                Reap(false);
                accepted(fd, peerPort);
            },
            [&](const std::string& text) { LogLine(tag_ + text); });
    }

    std::size_t Connections() const { return connections_.size(); }

    // Runs serve(peer) on a thread of its own; when it returns the peer is
    // interrupted, so that the client sees the end at once, not at the reaping.
    template <typename Serving> Peer& Serve(std::unique_ptr<Peer> peer, Serving serve)
    {
        auto connection = std::make_unique<Connection>();
        connection->peer = std::move(peer);
        Connection& ref = *connection;
        connections_.push_back(std::move(connection));
        ref.thread = std::thread(
            [&ref, serve]
            {
                serve(*ref.peer);
                ref.peer->Interrupt();
                ref.done = true;
            });
        return *ref.peer;
    }

    // Interrupts and joins every connection, then logs the stop.
    void Stop()
    {
        Reap(true);
        LogLine(tag_ + "stopped");
    }

private:
    struct Connection
    {
        std::unique_ptr<Peer> peer;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Reap(bool all)
    {
        for (auto it = connections_.begin(); it != connections_.end();)
        {
            Connection& c = **it;
            if (all && !c.done)
                c.peer->Interrupt();
            if (all || c.done)
            {
                c.thread.join();
                it = connections_.erase(it);
            }
            else
                ++it;
        }
    }

    LoopbackListener listener_;
    std::ostream& log_;
    const std::string tag_;
    std::optional<std::uint32_t> onlyUser_;
    std::mutex logMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace Tollmark::Varnock::Sim
