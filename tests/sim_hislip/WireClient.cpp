#include "tests/sim_hislip/WireClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace HislipTest
{
namespace
{
void PutBigEndian(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetBigEndian(const std::string& in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return value;
}
} // namespace

Bytes HeaderOnly(std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
                 std::uint64_t length)
{
    Bytes out{'H', 'S', type, control};
    PutBigEndian(out, parameter, 4);
    PutBigEndian(out, length, 8);
    return out;
}

Bytes Frame(std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
            std::string_view payload)
{
    Bytes out = HeaderOnly(type, control, parameter, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

WireClient::WireClient(std::uint16_t port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

WireClient::~WireClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void WireClient::Send(const Bytes& bytes)
{
    Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WireClient::Send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool WireClient::Fill(std::chrono::milliseconds timeout)
{
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready == 0)
        throw std::runtime_error("no message from the server within " +
                                 std::to_string(timeout.count()) + " ms");
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0)
        return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<Message> WireClient::Read(std::chrono::milliseconds timeout)
{
    while (buffer_.size() < 16)
        if (!Fill(timeout))
            return std::nullopt;
    if (buffer_[0] != 'H' || buffer_[1] != 'S')
        throw std::runtime_error("the server sent a message without the prologue");
    Message m;
    m.header.assign(buffer_.begin(), buffer_.begin() + 16);
    m.type = static_cast<std::uint8_t>(buffer_[2]);
    m.control = static_cast<std::uint8_t>(buffer_[3]);
    m.parameter = static_cast<std::uint32_t>(GetBigEndian(buffer_, 4, 4));
    const std::uint64_t length = GetBigEndian(buffer_, 8, 8);
    if (length > (256u << 20))
        throw std::runtime_error("the server announced a payload of " + std::to_string(length));
    while (buffer_.size() < 16 + length)
        if (!Fill(timeout))
            return std::nullopt;
    m.payload = buffer_.substr(16, static_cast<std::size_t>(length));
    buffer_.erase(0, 16 + static_cast<std::size_t>(length));
    return m;
}

bool WireClient::ClosedByPeer(std::chrono::milliseconds timeout)
{
    if (!buffer_.empty())
        return false;
    try
    {
        return !Fill(timeout);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
}

void WireSession::Open(std::uint16_t port, std::uint64_t clientMaximum)
{
    sync.emplace(port);
    sync->Send(Frame(Initialize, 0, 0x01000000u | ('T' << 8) | 'C', "hislip0"));
    auto response = sync->Read();
    if (!response || response->type != InitializeResponse)
        throw std::runtime_error("no InitializeResponse");
    id = static_cast<std::uint16_t>(response->parameter & 0xFFFF);
    async.emplace(port);
    async->Send(Frame(AsyncInitialize, 0, id));
    response = async->Read();
    if (!response || response->type != AsyncInitializeResponse)
        throw std::runtime_error("no AsyncInitializeResponse");
    Bytes size;
    PutBigEndian(size, clientMaximum, 8);
    async->Send(Frame(AsyncMaximumMessageSize, 0, 0,
                      std::string_view(reinterpret_cast<const char*>(size.data()), 8)));
    response = async->Read();
    if (!response || response->type != AsyncMaximumMessageSizeResponse)
        throw std::runtime_error("no AsyncMaximumMessageSizeResponse");
}

void WireSession::Write(std::string_view text, std::uint8_t control)
{
    sync->Send(Frame(DataEnd, control, nextId, text));
    nextId += 2;
}

std::string WireSession::Query(std::string_view text)
{
    const std::uint32_t sent = nextId;
    Write(text);
    std::string answer;
    for (;;)
    {
        auto m = sync->Read();
        if (!m || (m->type != Data && m->type != DataEnd))
            throw std::runtime_error("no answer to " + std::string(text));
        if (m->parameter != sent)
            throw std::runtime_error("answer with message id " + std::to_string(m->parameter) +
                                     " to a message with id " + std::to_string(sent));
        answer += m->payload;
        if (m->type == DataEnd)
            return answer;
    }
}

} // namespace HislipTest
