#include "sim/server/RawServer.h"

#include "sim/server/LoopbackListener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace analyzer_sim
{
namespace
{
std::string printable(std::string_view bytes)
{
    constexpr std::size_t kShown = 200;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
        else
            out.push_back(static_cast<char>(c));
    }
    if (bytes.size() > kShown)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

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
                     std::chrono::milliseconds idleTimeout)
    : instrument_(instrument), log_(log), verbose_(verbose), idleTimeout_(idleTimeout)
{
    const auto listener = ListenOnLoopback(port, "");
    listenFd_ = listener.fd;
    port_ = listener.port;
}

RawServer::~RawServer()
{
    reap(true);
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void RawServer::logLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(logMutex_);
    log_ << line << std::endl;
}

void RawServer::reap(bool all)
{
    for (auto it = clients_.begin(); it != clients_.end();)
    {
        Client& c = **it;
        if (all && !c.done)
            ::shutdown(c.fd, SHUT_RDWR);
        if (all || c.done)
        {
            c.thread.join();
            ::close(c.fd);
            it = clients_.erase(it);
        }
        else
            ++it;
    }
}

void RawServer::run(int stopFd)
{
    AcceptUntilStopped(
        listenFd_, stopFd,
        [&](int fd, std::uint16_t peerPort)
        {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SetIdleTimeout(fd, idleTimeout_);
            reap(false);
            if (clients_.size() >= kMaxClients)
            {
                logLine("refused a client: " + std::to_string(kMaxClients) +
                        " connections are open");
                ::close(fd);
                return;
            }
            auto client = std::make_unique<Client>();
            client->fd = fd;
            client->id = nextId_++;
            logLine("client " + std::to_string(client->id) + " connected from port " +
                    std::to_string(peerPort));
            Client& ref = *client;
            clients_.push_back(std::move(client));
            ref.thread = std::thread([this, &ref, stopFd] { serve(ref, stopFd); });
        },
        [&](const std::string& text) { logLine(text); });
    reap(true);
    logLine("stopped");
}

void RawServer::serve(Client& client, int stopFd)
{
    auto session = instrument_.newSession();
    const std::string tag = "client " + std::to_string(client.id);
    char buffer[64 * 1024];
    bool open = true;
    while (open)
    {
        const ssize_t n = ::recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            logLine(tag + " idle for " + DurationText(idleTimeout_) + ": disconnected");
            break;
        }
        if (n <= 0)
        {
            logLine(tag + (session->midMessage() ? " disconnected in the middle of a message"
                                                 : " disconnected"));
            break;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        if (verbose_)
            logLine(tag + " < " + printable(bytes));
        for (const Reply& reply : session->feed(bytes))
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
    ::shutdown(client.fd, SHUT_RDWR);
    client.done = true;
}

} // namespace analyzer_sim
