#include "tests/visa/FakeInstrument.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <linux/tcp.h> // tcp_info with its data-segment counters
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace VisaTest
{
namespace
{
constexpr int kGiveUpMs = 5000;
}

FakeConnection::~FakeConnection()
{
    Close();
}

void FakeConnection::Close()
{
    if (fd_ >= 0)
    {
        std::lock_guard lock(open_->mutex);
        std::erase(open_->fds, fd_);
        close(fd_);
        fd_ = -1;
    }
}

bool FakeConnection::Fill()
{
    if (fd_ < 0)
    {
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kGiveUpMs) <= 0)
    {
        return false;
    }
    char chunk[65536];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0)
    {
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::string FakeConnection::ReadLine()
{
    for (;;)
    {
        std::size_t lf = buffer_.find('\n');
        if (lf != std::string::npos)
        {
            std::string line = buffer_.substr(0, lf + 1);
            buffer_.erase(0, lf + 1);
            return line;
        }
        if (!Fill())
        {
            return {};
        }
    }
}

unsigned FakeConnection::DataSegmentsIn() const
{
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
    {
        throw std::runtime_error("TCP_INFO is not available");
    }
    return info.tcpi_data_segs_in;
}

std::string FakeConnection::ReadBytes(std::size_t count)
{
    while (buffer_.size() < count && Fill())
    {
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, bytes.size());
    return bytes;
}

void FakeConnection::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size())
    {
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
        {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void FakeConnection::WaitForClose()
{
    while (Fill())
    {
    }
}

void FakeInstrument::Listen()
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 8) != 0)
    {
        throw std::runtime_error("fake instrument: cannot listen");
    }
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

std::unique_ptr<FakeConnection> FakeInstrument::Accept()
{
    pollfd p{listenFd_, POLLIN, 0};
    if (poll(&p, 1, kGiveUpMs) <= 0)
    {
        return nullptr;
    }
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
    {
        return nullptr;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(open_->mutex);
    open_->fds.push_back(fd);
    if (open_->stopping)
    {
        shutdown(fd, SHUT_RDWR);
    }
    return std::make_unique<FakeConnection>(fd, open_);
}

FakeInstrument::FakeInstrument(std::vector<Script> scripts)
{
    Listen();
    thread_ = std::thread(
        [this, scripts = std::move(scripts)]
        {
            for (const Script& script : scripts)
            {
                std::unique_ptr<FakeConnection> connection = Accept();
                if (!connection)
                {
                    return;
                }
                script(*connection);
            }
        });
}

FakeInstrument::FakeInstrument(ServerScript script, int)
{
    Listen();
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

FakeInstrument::~FakeInstrument()
{
    // A script still waiting for its client ends now.
    {
        std::lock_guard lock(open_->mutex);
        open_->stopping = true;
        for (int fd : open_->fds)
        {
            shutdown(fd, SHUT_RDWR);
        }
    }
    Join();
    close(listenFd_);
}

void FakeInstrument::Join()
{
    if (thread_.joinable())
    {
        thread_.join();
    }
}

void Signal::Raise()
{
    std::lock_guard lock(mutex_);
    raised_ = true;
    cv_.notify_all();
}

bool Signal::Wait()
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(kGiveUpMs), [this] { return raised_; });
}

} // namespace VisaTest
