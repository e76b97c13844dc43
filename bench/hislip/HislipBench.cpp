// One analyzer-sim process serving the raw socket and HiSLIP; the runtime's
// VISA layer talks to it over each: *IDN? round trips per second, and a
// 64 MiB definite-length block written with MMEM:DATA and read back. The
// HiSLIP figures are printed as ratios against the raw socket's of the same
// run, and the block over either transport against a bare loopback copy of
// the same bytes with the same file write and read (a forked peer that
// stores them in a file and sends the file back).

#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/AnalyzerSim.h"

#include "bench/support/BareExchange.h"
#include "bench/support/Summary.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <vector>

using namespace Tollmark::Varnock::Runtime::Visa;

namespace
{

constexpr std::size_t kBlockBytes = 64u << 20;

std::map<std::string, std::string> resources; // "raw", "hislip" -> resource string

int OpenOrSkip(benchmark::State& state, VisaSessionManager& visa, const std::string& kind)
{
    int conn = 0;
    if (visa.VisaOpenConn(resources.at(kind), 60000, conn) != kSuccess)
        state.SkipWithError(
            ("cannot open " + resources.at(kind) + ": " + visa.LastErrorText(conn)).c_str());
    return conn;
}

void BM_IdnQuery(benchmark::State& state, const std::string& kind)
{
    VisaSessionManager visa;
    const int conn = OpenOrSkip(state, visa, kind);
    std::string reply;
    for (auto _ : state)
    {
        if (visa.VisaQueryConn(conn, "*IDN?", reply, -1) != kSuccess)
        {
            state.SkipWithError(visa.LastErrorText(conn).c_str());
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
    visa.VisaCloseConn(conn);
    state.SetItemsProcessed(state.iterations());
}

void BM_Block64MiB(benchmark::State& state, const std::string& kind)
{
    VisaSessionManager visa;
    const int conn = OpenOrSkip(state, visa, kind);
    std::string data(kBlockBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 13));
    const std::string file = "'bench-" + kind + ".bin'";
    // The line feed ends the message on the raw socket (HiSLIP's END would do alone).
    const std::string command =
        "MMEM:DATA " + file + ",#8" + std::to_string(data.size()) + data + "\n";
    std::string back;
    Tollmark::Varnock::Bench::SettleFileWrites();
    for (auto _ : state)
    {
        if (visa.VisaWriteConn(conn, command, static_cast<int>(command.size())) != kSuccess ||
            visa.VisaWriteConn(conn, "MMEM:DATA? " + file, -1) != kSuccess ||
            visa.VisaReadConnBinary(conn, 0, back) != kSuccess)
        {
            state.SkipWithError(visa.LastErrorText(conn).c_str());
            break;
        }
        if (back.size() != data.size())
        {
            state.SkipWithError("the block came back with another size");
            break;
        }
    }
    visa.VisaCloseConn(conn);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(kBlockBytes));
}

std::string storageFolder;

void BM_Block64MiBBare(benchmark::State& state)
{
    Tollmark::Varnock::Bench::BareFilePeer peer(storageFolder + "/bench-bare.bin");
    if (!peer.Ready())
    {
        state.SkipWithError("no loopback peer");
        return;
    }
    std::string data(kBlockBytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 13));
    std::string back;
    Tollmark::Varnock::Bench::SettleFileWrites();
    for (auto _ : state)
    {
        if (!peer.Store(data) || !peer.Fetch(back) || back.size() != data.size())
        {
            state.SkipWithError("the bare copy failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(kBlockBytes));
}

// Raw and HiSLIP take turns, three rounds of each figure, so that a load
// that comes and goes on a shared machine weighs on both; each ratio is the
// median of the rounds' own ratios.
constexpr int kRounds = 3;

void RegisterAll()
{
    for (int round = 0; round < kRounds; ++round)
        for (const std::string kind : {"raw", "hislip"})
            benchmark::RegisterBenchmark(("BM_IdnQuery/" + kind).c_str(),
                                         [kind](benchmark::State& s) { BM_IdnQuery(s, kind); })
                ->MinTime(1.0)
                ->UseRealTime();
    for (int round = 0; round < kRounds; ++round)
    {
        for (const std::string kind : {"raw", "hislip"})
            benchmark::RegisterBenchmark(("BM_Block64MiB/" + kind).c_str(),
                                         [kind](benchmark::State& s) { BM_Block64MiB(s, kind); })
                ->Iterations(3)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark("BM_Block64MiB/bare", BM_Block64MiBBare)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

Tollmark::Varnock::Bench::RunCollector reporter;

void PrintRatio(const char* what, const std::string& figure, double goal, double scale,
                const char* unit)
{
    const double raw = reporter.MedianRate(figure + "/raw");
    const double hislip = reporter.MedianRate(figure + "/hislip");
    if (raw <= 0 || hislip <= 0)
    {
        std::cout << what << ": not measured" << std::endl;
        return;
    }
    std::cout << what << ": HiSLIP " << hislip / scale << " " << unit << ", raw socket "
              << raw / scale << " " << unit << " (medians of interleaved rounds)" << std::endl;
    Tollmark::Varnock::Bench::PrintRatio(std::string("HiSLIP vs raw socket, ") + what,
                                         reporter.RateRatios(figure + "/hislip", figure + "/raw"),
                                         ">= " + std::to_string(goal).substr(0, 3));
}

void PrintAgainstBare(const std::string& kind)
{
    const std::string transport =
        "BM_Block64MiB/" + std::string(kind == "raw socket" ? "raw" : kind);
    Tollmark::Varnock::Bench::PrintRatio("64 MiB block over " + kind + " vs bare loopback copy",
                                         reporter.RateRatios(transport, "BM_Block64MiB/bare"),
                                         ">= 0.5");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string storage = (std::filesystem::temp_directory_path() / "hislip-bench-XXXXXX").string();
    if (::mkdtemp(storage.data()) == nullptr)
    {
        std::cerr << "hislip_bench: cannot create a storage folder" << std::endl;
        return 1;
    }
    int status = 0;
    {
        Tollmark::Varnock::Testing::AnalyzerSimOptions options;
        options.program = ANALYZER_SIM_PATH;
        options.workFolder = storage;
        options.hislip = true;
        options.storage = Tollmark::Varnock::Testing::AnalyzerSimOptions::Storage::Given;
        options.givenStorage = storage;
        options.listenTimeout = std::chrono::seconds(20);
        std::optional<Tollmark::Varnock::Testing::AnalyzerSim> sim;
        std::string why;
        try
        {
            sim.emplace(options);
        }
        catch (const std::exception& error)
        {
            why = error.what();
        }
        std::smatch m;
        if (!sim || !std::regex_match(sim->ListeningLine(), m,
                                      std::regex(R"(listening raw=(\d+) hislip=(\d+))")))
        {
            std::cerr << "hislip_bench: analyzer-sim did not start with HiSLIP:\n"
                      << (sim ? sim->ListeningLine() + "\n" + sim->Log() : why);
            status = 1;
        }
        else
        {
            resources["raw"] = "TCPIP::127.0.0.1::" + m[1].str() + "::SOCKET";
            resources["hislip"] = "TCPIP::127.0.0.1::hislip0," + m[2].str() + "::INSTR";
            storageFolder = storage;
            RegisterAll();
            benchmark::RunSpecifiedBenchmarks(&reporter);
            PrintRatio("*IDN? queries", "BM_IdnQuery", 0.8, 1.0, "queries/s");
            PrintRatio("64 MiB block written and read back", "BM_Block64MiB", 0.9, 1024.0 * 1024.0,
                       "MiB/s");
            PrintAgainstBare("raw socket");
            PrintAgainstBare("hislip");
        }
    }
    std::filesystem::remove_all(storage);
    benchmark::Shutdown();
    return status;
}
