// *IDN? round trips per second from one client over loopback to the
// simulator's raw-socket server, against a bare TCP echo that answers a line
// of the same size, both measured in this run; the ratio is printed at the end.

#include "sim/server/RawServer.h"

#include "bench/support/Summary.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
int ConnectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads up to and including the next line feed.
bool ReadLine(int fd, std::string& pending, std::string& line)
{
    char buf[4096];
    for (;;)
    {
        const auto lf = pending.find('\n');
        if (lf != std::string::npos)
        {
            line = pending.substr(0, lf + 1);
            pending.erase(0, lf + 1);
            return true;
        }
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        pending.append(buf, static_cast<std::size_t>(n));
    }
}

// The baseline: a server that answers each line with a fixed line of the
// simulator's answer size, and does nothing else.
class EchoServer
{
public:
    explicit EchoServer(std::string answer) : answer_(std::move(answer))
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread(
            [this]
            {
                const int fd = ::accept(listen_, nullptr, nullptr);
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::string pending, line;
                while (ReadLine(fd, pending, line))
                    if (::send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL) <= 0)
                        break;
                ::close(fd);
            });
    }
    ~EchoServer()
    {
        thread_.join();
        ::close(listen_);
    }
    std::uint16_t Port() const { return port_; }

private:
    std::string answer_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct Simulator
{
    Tollmark::Varnock::Sim::Instrument instrument;
    std::ostringstream log;
    Tollmark::Varnock::Sim::RawServer server;
    int stop[2];
    std::thread thread;

    explicit Simulator(const std::string& storage)
        : instrument(
              [&]
              {
                  Tollmark::Varnock::Sim::InstrumentConfig c;
                  c.storage = storage;
                  return c;
              }()),
          server(instrument, 0, log, false)
    {
        if (::pipe(stop) != 0)
            std::abort();
        thread = std::thread([this] { server.Run(stop[0]); });
    }
    ~Simulator()
    {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(stop[1], &b, 1);
        thread.join();
    }
};

void RoundTrips(benchmark::State& state, std::uint16_t port)
{
    const int fd = ConnectTo(port);
    const std::string query = "*IDN?\n";
    std::string pending, line;
    for (auto _ : state)
    {
        ::send(fd, query.data(), query.size(), MSG_NOSIGNAL);
        if (!ReadLine(fd, pending, line))
        {
            state.SkipWithError("connection closed");
            break;
        }
        benchmark::DoNotOptimize(line);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::to_string(line.size()) + "-byte answers");
}

// A storage folder of its own for each simulator, removed with it.
class StorageFolder
{
public:
    StorageFolder() : path_((std::filesystem::temp_directory_path() / "sim-bench-XXXXXX").string())
    {
        if (::mkdtemp(path_.data()) == nullptr)
            std::abort();
    }
    ~StorageFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void BM_SimulatorIdn(benchmark::State& state)
{
    StorageFolder storage;
    Simulator sim(storage.Path());
    RoundTrips(state, sim.server.Port());
}

void BM_EchoSameSize(benchmark::State& state)
{
    Tollmark::Varnock::Sim::InstrumentConfig c;
    // The answer the simulator gives, so both exchanges move the same bytes.
    const std::string answer = "Tollmark,ZR9-26," + c.serial + "," + c.firmware + "\n";
    EchoServer echo(answer);
    RoundTrips(state, echo.Port());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The ratio is the median of five interleaved rounds' own ratios.
    Tollmark::Varnock::Bench::RegisterInterleaved(
        5, {{"BM_EchoSameSize", BM_EchoSameSize}, {"BM_SimulatorIdn", BM_SimulatorIdn}},
        [](benchmark::internal::Benchmark* b) { b->MinTime(0.5)->UseRealTime(); });
    Tollmark::Varnock::Bench::RunCollector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double simRate = reporter.MedianRate("BM_SimulatorIdn");
    const double echoRate = reporter.MedianRate("BM_EchoSameSize");
    if (simRate > 0 && echoRate > 0)
    {
        std::cout << "simulator *IDN?: " << static_cast<long>(simRate)
                  << " queries/s; bare echo: " << static_cast<long>(echoRate)
                  << " round trips/s (medians of interleaved rounds)" << std::endl;
        Tollmark::Varnock::Bench::PrintRatio(
            "simulator *IDN? vs bare responder",
            reporter.RateRatios("BM_SimulatorIdn", "BM_EchoSameSize"), ">= 0.9");
    }
    benchmark::Shutdown();
    return 0;
}
