// TransferFile of one 100 MiB file, end to end: varnock-run starts the host
// and analyzer-sim, the block reads the file and sends it as one
// definite-length block ("MMEM:DATA") through the runtime's VISA layer, the
// simulator stores it in its mass memory and answers *OPC?. Its time is the
// TransferFile step's span in the run's database (start-up left out).
//
// The baseline, in the same run with rounds taking turns: the same bytes
// read from the same file, sent over a bare loopback TCP connection to a
// forked peer, written by the peer into a new file and acknowledged
// (bench/support/BareExchange.h). Both sides remove their round's file
// right after its timed span.
//
// While varnock-run works, a watcher reads the peak resident size (VmHWM) of
// the runtime and of the host; the summary gives them as multiples of the
// file size.

#include "toolkit/platform/ChildProcess.h"

#include "bench/support/BareExchange.h"
#include "bench/support/StepSpan.h"
#include "bench/support/Summary.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;
namespace Platform = Tollmark::Varnock::Toolkit::Platform;

constexpr std::size_t kFileBytes = 100u << 20;
constexpr int kRounds = 5;
const fs::path kBin = VARNOCK_BIN_DIR;

fs::path workFolder;
fs::path sourceFile;
double peakRuntimeBytes = 0;
double peakHostBytes = 0;
bool copyChecked = false;

void MakeWorkFolder()
{
    char pattern[] = "/tmp/varnock-transfer-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    workFolder = pattern;
    fs::create_directory(workFolder / "channels");
    ::chmod((workFolder / "channels").c_str(), 0700);
    ::setenv("VARNOCK_CHANNEL_DIR", (workFolder / "channels").c_str(), 1);

    // A text file: printable lines, no NUL, as measurement data would be.
    fs::create_directory(workFolder / "data");
    sourceFile = workFolder / "data" / "big.csv";
    std::string line(1024, ' ');
    std::ofstream out(sourceFile, std::ios::binary);
    unsigned seed = 12345;
    for (std::size_t written = 0; written < kFileBytes; written += line.size())
    {
        for (std::size_t i = 0; i + 1 < line.size(); ++i)
        {
            seed = seed * 1103515245u + 12345u;
            line[i] = static_cast<char>(' ' + (seed >> 16) % 94);
        }
        line.back() = '\n';
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
}

fs::path WriteProcedure()
{
    const auto file = workFolder / "transfer.yaml";
    std::ofstream(file)
        << "procedure: transfer\n"
           "blocks:\n  - name: Analyzer\n"
           "steps:\n"
           "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }\n"
           "  - Analyzer.TransferFile: { inputPath: \""
        << sourceFile.parent_path().string()
        << "\", inputName: big.csv, outputName: copy.csv }\n"
           "  - Analyzer.CheckErrors\n";
    return file;
}

// ---- peak memory of the runtime and its host --------------------------------

double PeakResidentBytes(int pid) // VmHWM; 0 when the process is gone
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key)
    {
        if (key == "VmHWM:")
        {
            double kib = 0;
            status >> kib;
            return kib * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

std::string Field(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
}

// The host is the runtime's child named VarnockBlockSurrogate (comm is cut at 15 characters).
int HostOf(int runner)
{
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = Field(entry.path() / "stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == runner && Field(entry.path() / "comm").rfind("VarnockBlockSur", 0) == 0)
            return std::stoi(name);
    }
    return 0;
}

class PeakWatcher
{
public:
    explicit PeakWatcher(int runner)
        : thread_(
              [this, runner]
              {
                  int host = 0;
                  while (!stop_)
                  {
                      runtime_ = std::max(runtime_.load(), PeakResidentBytes(runner));
                      if (host == 0)
                          host = HostOf(runner);
                      if (host != 0)
                          host_ = std::max(host_.load(), PeakResidentBytes(host));
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                  }
              })
    {
    }
    ~PeakWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    double Runtime() const { return runtime_; }
    double Host() const { return host_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> runtime_{0};
    std::atomic<double> host_{0};
    std::thread thread_;
};

// ---- A: TransferFile through varnock-run ------------------------------------

void TransferFileEndToEnd(benchmark::State& state)
{
    const auto procedure = WriteProcedure();
    static int runs = 0;
    for (auto _ : state)
    {
        const auto results = workFolder / ("results-" + std::to_string(++runs));
        std::string lastLines;
        auto child = Platform::ChildProcess::Start(
            {(kBin / "varnock-run").string(), procedure.string(), "--results", results.string()},
            {},
            [&lastLines](Platform::ChildProcess::Stream, const std::string& line)
            {
                if (line.find("step(s) passed") != std::string::npos ||
                    line.find("ERROR") != std::string::npos ||
                    line.find("SYST:ERR? returned") != std::string::npos)
                    lastLines += line + "\n";
            });
        int status = 0;
        {
            PeakWatcher watcher(child->Pid());
            status = child->Wait();
            peakRuntimeBytes = std::max(peakRuntimeBytes, watcher.Runtime());
            peakHostBytes = std::max(peakHostBytes, watcher.Host());
        }
        if (status != 0 || lastLines.find("0,\"No error\"") == std::string::npos)
        {
            state.SkipWithError(
                ("varnock-run ended with " + std::to_string(status) + ": " + lastLines).c_str());
            return;
        }
        if (!copyChecked)
        {
            std::error_code error;
            for (const auto& entry : fs::recursive_directory_iterator(results, error))
                if (entry.path().filename() == "copy.csv")
                    copyChecked = fs::file_size(entry.path()) == kFileBytes;
            if (!copyChecked)
            {
                state.SkipWithError("the analyzer's copy.csv is missing or of another size");
                return;
            }
        }
        state.SetIterationTime(Tollmark::Varnock::Bench::StepSpanSeconds(
            results / "varnock.sqlite", "Analyzer.TransferFile", 1));
        fs::remove_all(results);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

// ---- B: the bare copy -------------------------------------------------------

void BareLoopbackCopy(benchmark::State& state)
{
    const fs::path copy = workFolder / "bare-copy.csv";
    Tollmark::Varnock::Bench::BareFilePeer peer(copy.string());
    if (!peer.Ready())
    {
        state.SkipWithError("no loopback peer");
        return;
    }
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::string bytes;
        if (!Tollmark::Varnock::Bench::BareFilePeer::ReadFile(sourceFile.string(), bytes) ||
            !peer.Store(bytes))
        {
            state.SkipWithError("the bare copy failed");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // A new file each round, removed after its round as the analyzer's copy
        // is with its results folder: no round writes while another one's
        // 100 MiB wait in the page cache to be written back.
        fs::remove(copy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MakeWorkFolder();
    Tollmark::Varnock::Bench::RegisterInterleaved(
        kRounds,
        {{"TransferFile100MiB/varnock-run", TransferFileEndToEnd},
         {"TransferFile100MiB/bare-loopback-copy", BareLoopbackCopy}},
        [](benchmark::internal::Benchmark* b)
        { b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond); });
    Tollmark::Varnock::Bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const double transfer = collector.MedianTime("TransferFile100MiB/varnock-run");
    const double bare = collector.MedianTime("TransferFile100MiB/bare-loopback-copy");
    std::printf("TransferFile 100 MiB: %.1f ms (median), bare loopback copy %.1f ms\n", transfer,
                bare);
    std::printf("peak resident: runtime %.1f MiB, host %.1f MiB\n", peakRuntimeBytes / (1 << 20),
                peakHostBytes / (1 << 20));
    // How fast against the bare copy: the bare round's time over the transfer's.
    Tollmark::Varnock::Bench::PrintRatio(
        "TransferFile 100 MiB vs bare copy",
        collector.TimeRatios("TransferFile100MiB/bare-loopback-copy",
                             "TransferFile100MiB/varnock-run"),
        ">= 0.5");
    Tollmark::Varnock::Bench::PrintFigure("TransferFile 100 MiB peak memory runtime / file size",
                                          peakRuntimeBytes / kFileBytes, "x", "<= 3");
    Tollmark::Varnock::Bench::PrintFigure("TransferFile 100 MiB peak memory host / file size",
                                          peakHostBytes / kFileBytes, "x", "<= 3");
    fs::remove_all(workFolder);
    benchmark::Shutdown();
    return 0;
}
