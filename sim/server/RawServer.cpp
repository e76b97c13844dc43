// One raw client served: bytes read and fed to its session, answers sent
// after their delays, the idle time and the message deadline watched.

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

bool SendAll(int fd, std::string_view bytes)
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
bool WaitUnlessStopped(int stopFd, std::chrono::milliseconds delay)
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

void RawServer::Client::Interrupt()
{
    ::shutdown(fd, SHUT_RDWR);
}

void RawServer::Run(int stopFd)
{
    core_.AcceptUntilStopped(stopFd,
                             [&](int fd, std::uint16_t peerPort) { Accept(fd, peerPort, stopFd); });
    core_.Stop();
}

void RawServer::Accept(int fd, std::uint16_t peerPort, int stopFd)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SetSocketIdleTimeout(fd, idleTimeout_);
    if (core_.Connections() >= kMaxClients)
    {
        LogLine("refused a client: " + std::to_string(kMaxClients) + " connections are open");
        ::close(fd);
        return;
    }
    auto client = std::make_unique<Client>(fd, nextId_++);
    LogLine("client " + std::to_string(client->id) + " connected from port " +
            std::to_string(peerPort));
    core_.Serve(std::move(client), [this, stopFd](Client& c) { Serve(c, stopFd); });
}

void RawServer::Serve(Client& client, int stopFd)
{
    auto session = instrument_.NewSession();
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
                LogLine(tag + " sent no whole message in " + DurationText(messageDeadline_) +
                        ": disconnected");
                break;
            }
            if (idleTimeout_.count() == 0 || left < idleTimeout_)
            {
                SetSocketReceiveTimeout(client.fd, left);
                waitsForDeadline = true;
            }
        }
        else if (waitsForDeadline)
        {
            SetSocketReceiveTimeout(client.fd, idleTimeout_);
            waitsForDeadline = false;
        }
        const ssize_t n = ::recv(client.fd, buffer.get(), kReceiveBytes, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (waitsForDeadline)
                continue; // the deadline has come: told at the top
            LogLine(tag + " idle for " + DurationText(idleTimeout_) + ": disconnected");
            break;
        }
        if (n <= 0)
        {
            LogLine(tag + (session->MidMessage() ? " disconnected in the middle of a message"
                                                 : " disconnected"));
            break;
        }
        const std::string_view bytes(buffer.get(), static_cast<std::size_t>(n));
        if (verbose_)
            LogLine(tag + " < " + Printable(bytes));
        const std::vector<Reply> replies = session->Feed(bytes);
        if (!replies.empty() || !session->MidMessage())
            messageDue.reset(); // a message ended: the next one has its own time
        if (session->MidMessage() && !messageDue && messageDeadline_.count() > 0)
            messageDue = Clock::now() + messageDeadline_;
        for (const Reply& reply : replies)
        {
            if (!WaitUnlessStopped(stopFd, reply.delay))
            {
                open = false;
                break;
            }
            if (reply.close)
            {
                LogLine(tag + " dropped (fault: drop after " +
                        std::to_string(instrument_.Faults().dropAfter) + " commands)");
                open = false;
                break;
            }
            if (reply.bytes.empty())
                continue;
            if (verbose_)
                LogLine(tag + " > " + Printable(reply.bytes));
            if (!SendAll(client.fd, reply.bytes))
            {
                const bool unread = errno == EAGAIN || errno == EWOULDBLOCK;
                LogLine(tag + (unread ? " read no answer for " + DurationText(idleTimeout_) +
                                            ": disconnected"
                                      : " gone while answering"));
                open = false;
                break;
            }
        }
    }
}

} // namespace Tollmark::Varnock::Sim
