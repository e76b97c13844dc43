#pragma once

// The real analyzer-sim started for a test through the platform's child
// processes: waits for its "listening raw=PORT [hislip=PORT]" line and keeps
// everything else it writes as its log, in memory and in a file.

#include "toolkit/platform/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Testing
{

struct AnalyzerSimOptions
{
    std::filesystem::path program;    // the analyzer-sim binary
    std::filesystem::path workFolder; // a fresh folder in it holds the log (and the storage)
    std::vector<std::string> args;    // after --port 0 [--hislip-port 0] [--storage ...]
    bool hislip = false;              // also serve HiSLIP on a free port
    // The storage folder: by default a new one in the fresh folder; `given`
    // uses that one; `none` passes no --storage (analyzer-sim makes its own).
    enum class Storage
    {
        Fresh,
        Given,
        None
    } storage = Storage::Fresh;
    std::filesystem::path givenStorage;
    std::chrono::milliseconds listenTimeout = std::chrono::seconds(20);
};

class AnalyzerSim
{
public:
    // Throws std::runtime_error (with the log) when it does not listen in time.
    explicit AnalyzerSim(const AnalyzerSimOptions& options);
    ~AnalyzerSim(); // stops it when it still runs
    AnalyzerSim(const AnalyzerSim&) = delete;
    AnalyzerSim& operator=(const AnalyzerSim&) = delete;

    int RawPort() const { return rawPort_; }
    // The simulator's process id (for a look at its memory).
    int Pid() const { return child_->Pid(); }
    std::optional<int> HislipPort() const { return hislipPort_; }
    const std::string& ListeningLine() const { return listening_; }
    const std::filesystem::path& Storage() const { return storage_; }
    const std::filesystem::path& LogFile() const { return logFile_; }
    std::string Log() const;
    // Waits until the log holds `text` (its lines reach the test through a
    // pipe, after what the simulator did meanwhile); whether it does.
    bool AwaitLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // SIGTERM and wait; the exit status, or 128 + signal.
    int Stop();

    // Runs analyzer-sim with `args` to its end (for argument errors); the exit
    // status, with everything it wrote in `log`.
    static int RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
                        std::string& log);

private:
    void Record(const std::string& line);

    std::filesystem::path storage_;
    std::filesystem::path logFile_;
    mutable std::mutex mutex_;
    std::ofstream logStream_;
    std::string log_;
    std::condition_variable changed_; // a new line came
    bool sawFirstLine_ = false;
    std::string listening_;
    int rawPort_ = 0;
    std::optional<int> hislipPort_;
    std::optional<int> status_;
    // Last: destroyed (and so reaped) before the log it writes to.
    std::unique_ptr<Toolkit::Platform::ChildProcess> child_;
};

// A folder of its own under `parent`, named prefix-N.
std::filesystem::path MakeFreshFolder(const std::filesystem::path& parent,
                                      const std::string& prefix);

} // namespace Tollmark::Varnock::Testing
