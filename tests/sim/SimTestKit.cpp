#include "SimTestKit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace SimTest
{

std::filesystem::path MakeTempDir(const std::string& prefix)
{
    return Tollmark::Varnock::Testing::MakeFreshFolder(SIM_TEST_WORK_DIR, prefix);
}

ScpiClient::ScpiClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

ScpiClient::~ScpiClient()
{
    Close();
}

void ScpiClient::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void ScpiClient::Send(std::string_view bytes)
{
    while (!bytes.empty())
    {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool ScpiClient::Fill(std::chrono::milliseconds timeout)
{
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r == 0)
        throw std::runtime_error("no answer within " + std::to_string(timeout.count()) + " ms");
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0)
        return false;
    buffer_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ScpiClient::ReadLine(std::chrono::milliseconds timeout)
{
    for (;;)
    {
        const auto lf = buffer_.find('\n');
        if (lf != std::string::npos)
        {
            std::string line = buffer_.substr(0, lf);
            buffer_.erase(0, lf + 1);
            return line;
        }
        if (!Fill(timeout))
            return std::nullopt;
    }
}

std::string ScpiClient::ReadBlock(std::chrono::milliseconds timeout)
{
    while (buffer_.size() < 2)
        if (!Fill(timeout))
            throw std::runtime_error("closed before a block");
    if (buffer_[0] != '#')
        throw std::runtime_error("not a block: " + buffer_.substr(0, 40));
    const std::size_t digits = static_cast<std::size_t>(buffer_[1] - '0');
    while (buffer_.size() < 2 + digits)
        if (!Fill(timeout))
            throw std::runtime_error("closed in a block header");
    const std::size_t length = std::stoul(buffer_.substr(2, digits));
    while (buffer_.size() < 2 + digits + length + 1)
        if (!Fill(timeout))
            throw std::runtime_error("closed in a block");
    std::string data = buffer_.substr(2 + digits, length);
    if (buffer_[2 + digits + length] != '\n')
        throw std::runtime_error("block not followed by a line feed");
    buffer_.erase(0, 2 + digits + length + 1);
    return data;
}

std::string ScpiClient::Query(std::string_view command)
{
    Write(command);
    auto line = ReadLine();
    if (!line)
        throw std::runtime_error("connection closed while waiting for " + std::string(command));
    return *line;
}

bool ScpiClient::ClosedByPeer(std::chrono::milliseconds timeout)
{
    if (!buffer_.empty())
        return false;
    return !Fill(timeout);
}

void RunExchanges(ScpiClient& client, std::span<const Exchange> exchanges)
{
    for (const Exchange& e : exchanges)
    {
        SCOPED_TRACE(e.send);
        try
        {
            client.Write(e.send);
            if (*e.answer == '\0')
            {
                client.Write("*OPC?");
                EXPECT_EQ(client.ReadLine(), "1") << "answered although it should not";
            }
            else
                EXPECT_EQ(client.ReadLine(), e.answer);
        }
        catch (const std::exception& ex)
        {
            FAIL() << e.send << ": " << ex.what();
        }
    }
}

} // namespace SimTest
