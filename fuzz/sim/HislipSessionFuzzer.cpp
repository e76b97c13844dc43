// Feeds arbitrary HiSLIP message sequences to the simulator's HiSLIP server
// over its two channels. The first byte says how much of the rest goes to
// the first connection (its sync channel, as a rule); the remainder goes to
// a second connection opened after the first one's answer, with the session
// id of that answer put into an AsyncInitialize, so that sequences reach the
// async channel's state machine too. Each connection ends with a half-close;
// the server must answer and close without waiting for more.

#include "fuzz/support/ScratchFolder.h"
#include "sim/server/HislipServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
struct Server
{
    Server()
    {
        Tollmark::Varnock::Sim::InstrumentConfig config;
        config.storage = Tollmark::Varnock::Fuzz::ScratchFolder() / "storage";
        instrument = new Tollmark::Varnock::Sim::Instrument(config);
        server = new Tollmark::Varnock::Sim::HislipServer(*instrument, 0, log, false);
        if (::pipe(stop) != 0)
            std::abort();
        std::thread([this] { server->Run(stop[0]); }).detach();
    }
    std::ostream log{nullptr}; // the server's log lines go nowhere
    Tollmark::Varnock::Sim::Instrument* instrument;
    Tollmark::Varnock::Sim::HislipServer* server;
    int stop[2];
};

Server& TheServer()
{
    static Server* server = new Server;
    return *server;
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}

void SendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return; // the server closed: it refused the sequence
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// What the server sends until it closes or stays silent for `quietMs`.
std::vector<std::uint8_t> Drain(int fd, int quietMs)
{
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[4096];
    for (;;)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return got;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.insert(got.end(), buffer, buffer + n);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint16_t port = TheServer().server->Port();
    const std::size_t firstSize = std::min<std::size_t>(size - 1, data[0] * 4u);
    std::vector<std::uint8_t> second(data + 1 + firstSize, data + size);

    const int first = Connect(port);
    SendAll(first, data + 1, firstSize);
    const auto answer = Drain(first, 20);
    if (!second.empty())
    {
        // InitializeResponse: the session id is the low half of its parameter.
        if (answer.size() >= 8 && second.size() >= 8 && second[2] == 17)
        {
            second[6] = answer[6];
            second[7] = answer[7];
        }
        const int other = Connect(port);
        SendAll(other, second.data(), second.size());
        ::shutdown(other, SHUT_WR);
        ::shutdown(first, SHUT_WR);
        Drain(other, 200);
        ::close(other);
    }
    else
        ::shutdown(first, SHUT_WR);
    Drain(first, 200);
    ::close(first);
    return 0;
}
