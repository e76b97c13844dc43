#include "sim/server/RawServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace Tollmark::Varnock::Sim
{
namespace
{
// Bytes taken from the socket at a time.
constexpr std::size_t kReceiveBytes = 256 * 1024;

bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits for the delay unless a stop comes first; answers false on a stop.
bool waitUnlessStopped(int stopFd, std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        return true;
    pollfd p{stopFd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(delay.count())) == 0;
}
} // namespace

RawServer::RawServer(Instrument& instrument, std::uint16_t port, std::ostream& log, bool verbose,
                     std::chrono::milliseconds idleTimeout,
                     std::chrono::milliseconds messageDeadline)
    : instrument_(instrument), verbose_(verbose), idleTimeout_(idleTimeout),
      messageDeadline_(messageDeadline), core_(port, "", log, "")
{
}

RawServer::Client::~Client()
{
    ::close(fd);
}

void RawServer::Client::interrupt()
{
    ::shutdown(fd, SHUT_RDWR);
}

void RawServer::run(int stopFd)
{
    core_.acceptUntilStopped(stopFd,
                             [&](int fd, std::uint16_t peerPort) { accept(fd, peerPort, stopFd); });
    core_.stop();
}

void RawServer::accept(int fd, std::uint16_t peerPort, int stopFd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SetIdleTimeout(fd, idleTimeout_);
    if (core_.connections() >= kMaxClients)
    {
        logLine("refused a client: " + std::to_string(kMaxClients) + " connections are open");
        ::close(fd);
        return;
    }
    auto client = std::make_unique<Client>(fd, nextId_++);
    logLine("client " + std::to_string(client->id) + " connected from port " +
            std::to_string(peerPort));
    core_.serve(std::move(client), [this, stopFd](Client& c) { serve(c, stopFd); });
}

void RawServer::serve(Client& client, int stopFd)
{
    auto session = instrument_.newSession();
    const std::string tag = "client " + std::to_string(client.id);
    // As large as a HiSLIP channel's: a large block comes in few receives.
    const std::unique_ptr<char[]> buffer(new char[kReceiveBytes]);
    // While a message is under way: when it must be complete. The receive
    // waits for the idle time-out or until then, whichever comes first.
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> messageDue;
    bool waitsForDeadline = false;
    bool open = true;
    while (open)
    {
        if (messageDue)
        {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*messageDue - Clock::now());
            if (left.count() <= 0)
            {
                logLine(tag + " sent no whole message in " + DurationText(messageDeadline_) +
                        ": disconnected");
                break;
            }
            if (idleTimeout_.count() == 0 || left < idleTimeout_)
            {
                SetReceiveTimeout(client.fd, left);
                waitsForDeadline = true;
            }
        }
        else if (waitsForDeadline)
        {
            SetReceiveTimeout(client.fd, idleTimeout_);
            waitsForDeadline = false;
        }
        const ssize_t n = ::recv(client.fd, buffer.get(), kReceiveBytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (waitsForDeadline)
                continue; // the deadline has come: told at the top
            logLine(tag + " idle for " + DurationText(idleTimeout_) + ": disconnected");
            break;
        }
        if (n <= 0)
        {
            logLine(tag + (session->midMessage() ? " disconnected in the middle of a message"
                                                 : " disconnected"));
            break;
        }
        const std::string_view bytes(buffer.get(), static_cast<std::size_t>(n));
        if (verbose_)
            logLine(tag + " < " + printable(bytes));
        const std::vector<Reply> replies = session->feed(bytes);
        if (!replies.empty() || !session->midMessage())
            messageDue.reset(); // a message ended: the next one has its own time
        if (session->midMessage() && !messageDue && messageDeadline_.count() > 0)
            messageDue = Clock::now() + messageDeadline_;
        for (const Reply& reply : replies)
        {
            if (!waitUnlessStopped(stopFd, reply.delay))
            {
                open = false;
                break;
            }
            if (reply.close)
            {
                logLine(tag + " dropped (fault: drop after " +
                        std::to_string(instrument_.faults().dropAfter) + " commands)");
                open = false;
                break;
            }
            if (reply.bytes.empty())
                continue;
            if (verbose_)
                logLine(tag + " > " + printable(reply.bytes));
            if (!sendAll(client.fd, reply.bytes))
            {
                const bool unread = errno == EAGAIN || errno == EWOULDBLOCK;
                logLine(tag + (unread ? " read no answer for " + DurationText(idleTimeout_) +
                                            ": disconnected"
                                      : " gone while answering"));
                open = false;
                break;
            }
        }
    }
}

} // namespace Tollmark::Varnock::Sim
