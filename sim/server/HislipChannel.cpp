// Buffered reads of headers and payloads from one HiSLIP connection, and
// whole messages sent under its lock.

#include "sim/server/HislipChannel.h"
#include "sim/server/LoopbackListener.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Tollmark::Varnock::Sim
{

using Tollmark::Varnock::Toolkit::Hislip::Header;

HislipChannel::HislipChannel(int fd) : fd_(fd), buffer_(new char[kBufferSize])
{
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &len) == 0)
        peerPort_ = ntohs(peer.sin_port);
}

HislipChannel::~HislipChannel()
{
    ::close(fd_);
}

void HislipChannel::SetIdleTimeout(std::chrono::milliseconds idle)
{
    SetSocketIdleTimeout(fd_, idle);
}

void HislipChannel::Shutdown()
{
    ::shutdown(fd_, SHUT_RDWR);
}

bool HislipChannel::Fill()
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    else if (end_ == kBufferSize)
    {
        std::copy(buffer_.get() + begin_, buffer_.get() + end_, buffer_.get());
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;)
    {
        const ssize_t n = ::recv(fd_, buffer_.get() + end_, kBufferSize - end_, 0);
        if (n < 0 && errno == EINTR)
            continue;
        idledOut_ = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n <= 0)
            return false;
        end_ += static_cast<std::size_t>(n);
        return true;
    }
}

HislipChannel::HeaderRead HislipChannel::ReadHeader(Header& header)
{
    while (end_ - begin_ < Tollmark::Varnock::Toolkit::Hislip::kHeaderSize)
        if (!Fill())
            return HeaderRead::Closed;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer_.get() + begin_);
    if (!Tollmark::Varnock::Toolkit::Hislip::DecodeHeader(bytes, header))
        return HeaderRead::NoPrologue;
    begin_ += Tollmark::Varnock::Toolkit::Hislip::kHeaderSize;
    return HeaderRead::Ok;
}

std::string_view HislipChannel::ReadSome(std::size_t max)
{
    if (max == 0 || (begin_ == end_ && !Fill()))
        return {};
    const std::size_t take = std::min(max, end_ - begin_);
    const std::string_view out(buffer_.get() + begin_, take);
    begin_ += take;
    return out;
}

bool HislipChannel::ReadExact(std::size_t count, std::string& out)
{
    out.clear();
    out.reserve(count);
    while (out.size() < count)
    {
        const std::string_view piece = ReadSome(count - out.size());
        if (piece.empty())
            return false;
        out.append(piece);
    }
    return true;
}

bool HislipChannel::Skip(std::uint64_t count)
{
    while (count > 0)
    {
        const std::string_view piece =
            ReadSome(static_cast<std::size_t>(std::min<std::uint64_t>(count, kBufferSize)));
        if (piece.empty())
            return false;
        count -= piece.size();
    }
    return true;
}

bool HislipChannel::Send(Tollmark::Varnock::Toolkit::Hislip::MessageType type, std::uint8_t control,
                         std::uint32_t parameter, std::string_view payload)
{
    const auto header = Tollmark::Varnock::Toolkit::Hislip::EncodeHeader(
        Tollmark::Varnock::Toolkit::Hislip::MakeHeader(type, control, parameter, payload.size()));
    iovec parts[2] = {
        {const_cast<std::uint8_t*>(header.data()), header.size()},
        {const_cast<char*>(payload.data()), payload.size()},
    };
    std::lock_guard<std::mutex> guard(sendMutex_);
    int first = 0;
    while (first < 2)
    {
        msghdr message{};
        message.msg_iov = parts + first;
        message.msg_iovlen = static_cast<std::size_t>(2 - first);
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        std::size_t sent = static_cast<std::size_t>(n);
        while (first < 2 && sent >= parts[first].iov_len)
        {
            sent -= parts[first].iov_len;
            ++first;
        }
        if (first < 2)
        {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + sent;
            parts[first].iov_len -= sent;
        }
    }
    return true;
}

} // namespace Tollmark::Varnock::Sim
