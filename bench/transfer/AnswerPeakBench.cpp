// The runtime's memory for one large instrument answer of unknown length: a
// 100 MiB file of analyzer-sim's mass memory read back with MMEM:DATA? as a
// text answer (read to its end, as a block reads with the length -1), then
// encoded as the answer to the block's runtime call, as the link sends it.
// The figure is the rise of the peak resident size (VmHWM, reset before the
// read) over the answer's size, over HiSLIP and over the raw socket.

#include "runtime/link/RuntimeCallDispatch.h"
#include "runtime/visa/VisaSessionManager.h"
#include "tests/support/processes/AnalyzerSim.h"

#include "bench/support/Summary.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace
{

namespace fs = std::filesystem;
namespace W = Tollmark::Varnock::Common::Link;
using namespace Tollmark::Varnock::Runtime::Visa;

constexpr std::size_t kAnswerBytes = 100u << 20;

std::map<std::string, std::string> resources; // "raw", "hislip" -> resource string
std::map<std::string, double> peakOverSize;

double StatusKib(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
    {
        if (word == key)
        {
            double kib = 0;
            status >> kib;
            return kib;
        }
        std::getline(status, word);
    }
    return 0;
}

// Resets VmHWM to the current resident size.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Serves the block's VisaReadConn from the session manager, as the runtime does.
class ReadingHandler : public Tollmark::Varnock::Runtime::Link::RuntimeCallHandler
{
public:
    explicit ReadingHandler(VisaSessionManager& visa) : visa_(visa) {}
    Tollmark::Varnock::Runtime::Link::VisaText VisaReadConn(int conn, int mode) override
    {
        Tollmark::Varnock::Runtime::Link::VisaText answer;
        answer.status = visa_.VisaReadConn(conn, answer.text, mode);
        return answer;
    }

private:
    VisaSessionManager& visa_;
};

void LargeAnswerPeak(benchmark::State& state, const std::string& kind)
{
    VisaSessionManager visa;
    int conn = 0;
    if (visa.VisaOpenConn(resources.at(kind), 60000, conn) != kSuccess)
    {
        state.SkipWithError(("cannot open " + resources.at(kind)).c_str());
        return;
    }
    ReadingHandler handler(visa);
    const std::vector<W::FieldValue> fields = {static_cast<std::uint32_t>(conn),
                                               static_cast<std::uint32_t>(-1)};
    const std::vector<std::uint8_t> request =
        W::EncodeRequest(W::CallSpecOf(W::CallId::VisaReadConn), fields);
    const W::DecodedRequest decoded = W::DecodeRequest(request);
    double worst = 0;
    for (auto _ : state)
    {
        if (visa.VisaWriteConn(conn, "MMEM:DATA? 'big.txt'", -1) != kSuccess)
        {
            state.SkipWithError(visa.LastErrorText(conn).c_str());
            break;
        }
        ResetPeak();
        const double before = StatusKib("VmRSS:");
        std::size_t answerBytes = 0;
        {
            const Tollmark::Varnock::Runtime::Link::EncodedAnswer answer =
                Tollmark::Varnock::Runtime::Link::DispatchRuntimeCall(handler, decoded);
            answerBytes = answer.Bytes().size();
        }
        const double rise = (StatusKib("VmHWM:") - before) * 1024;
        if (answerBytes < kAnswerBytes)
        {
            state.SkipWithError(
                ("the answer has " + std::to_string(answerBytes) + " bytes").c_str());
            break;
        }
        worst = std::max(worst, rise / static_cast<double>(kAnswerBytes));
    }
    peakOverSize[kind] = worst;
    visa.VisaCloseConn(conn);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::string folder = (fs::temp_directory_path() / "answer-peak-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr)
    {
        std::fprintf(stderr, "answer_peak_bench: cannot create a storage folder\n");
        return 1;
    }
    int status = 0;
    {
        // Printable bytes without a line feed: the raw socket's answer ends at one.
        const fs::path user = fs::path(folder) / "C" / "T_M" / "Instr" / "user";
        fs::create_directories(user);
        {
            std::string piece(1 << 20, ' ');
            for (std::size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>('!' + (i * 131 + (i >> 9)) % 90);
            std::ofstream out(user / "big.txt", std::ios::binary);
            for (std::size_t written = 0; written < kAnswerBytes; written += piece.size())
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
        Tollmark::Varnock::Testing::AnalyzerSimOptions options;
        options.program = ANALYZER_SIM_PATH;
        options.workFolder = folder;
        options.hislip = true;
        options.storage = Tollmark::Varnock::Testing::AnalyzerSimOptions::Storage::Given;
        options.givenStorage = folder;
        std::optional<Tollmark::Varnock::Testing::AnalyzerSim> sim;
        try
        {
            sim.emplace(options);
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "answer_peak_bench: %s\n", e.what());
            status = 1;
        }
        if (sim)
        {
            resources["raw"] = "TCPIP::127.0.0.1::" + std::to_string(sim->RawPort()) + "::SOCKET";
            resources["hislip"] =
                "TCPIP::127.0.0.1::hislip0," + std::to_string(*sim->HislipPort()) + "::INSTR";
            for (const std::string kind : {"raw", "hislip"})
                benchmark::RegisterBenchmark(("LargeAnswerPeak100MiB/" + kind).c_str(),
                                             [kind](benchmark::State& s)
                                             { LargeAnswerPeak(s, kind); })
                    ->Iterations(2)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            benchmark::RunSpecifiedBenchmarks();
            for (const auto& [kind, ratio] : peakOverSize)
                Tollmark::Varnock::Bench::PrintFigure(
                    "runtime peak for a 100 MiB answer over " +
                        std::string(kind == "raw" ? "raw socket" : kind) + " / answer size",
                    ratio, "x", "<= 1.2");
        }
    }
    fs::remove_all(folder);
    benchmark::Shutdown();
    return status;
}
