#pragma once
// Runs varnock-run as a child process in a private folder (procedures,
// results, channel folder) and reads what a run leaves: its output, the run
// folder and the results database.

#include "toolkit/platform/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace E2E
{

using namespace std::chrono_literals;

// Longest a run of these tests may take before the harness ends it as hung.
inline constexpr std::chrono::seconds kRunLimit{25};

// A fresh temporary folder per test: procedure files, results/ and a 0700
// channel folder that the runtime and its host use (VARNOCK_CHANNEL_DIR).
// Removed at the end unless the test failed.
class Workspace
{
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    std::filesystem::path Write(const std::string& name, const std::string& text) const;
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Results() const { return root_ / "results"; }
    std::filesystem::path Channels() const { return root_ / "channels"; }

private:
    std::filesystem::path root_;
};

// What a finished run printed and returned.
struct RunOutput
{
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
    std::string OutText() const;
    std::string ErrText() const;
    // The run folder named by the "results: " line (empty when none).
    std::filesystem::path RunFolder() const;
};

// varnock-run with a procedure and arguments, started at once.
class RunnerProcess
{
public:
    RunnerProcess(const Workspace& workspace, const std::filesystem::path& procedure,
                  const std::vector<std::string>& arguments = {});
    // varnock-run with these arguments only.
    explicit RunnerProcess(const std::vector<std::string>& arguments);
    ~RunnerProcess();

    int Pid() const;
    // Waits until a line of standard output or error holds `part`.
    bool WaitForLine(const std::string& part, std::chrono::milliseconds timeout = kRunLimit);
    // The first line of standard output or error so far that holds `part` ("" when none).
    std::string LineWith(const std::string& part) const;
    void Interrupt() const; // SIGINT, as Ctrl-C would
    // The process ids of this runtime's children started from `program` (a file name).
    std::vector<int> Children(const std::string& program) const;
    // Waits for the end; a run that does not end within kRunLimit is killed
    // and reported as a test failure.
    RunOutput Finish();

private:
    void Start(const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment);
    std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ChildProcess> child_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    RunOutput output_;
};

// Runs to the end.
RunOutput RunToEnd(const Workspace& workspace, const std::filesystem::path& procedure,
                   const std::vector<std::string>& arguments = {});

// varnock-run with these arguments only (a command such as describe), to the end.
RunOutput RunCommand(const std::vector<std::string>& arguments);

using Rows = std::vector<std::vector<std::string>>;

// The results database, read-only; NULL columns read as "NULL".
class ResultsDatabase
{
public:
    explicit ResultsDatabase(const std::filesystem::path& file);
    ~ResultsDatabase();
    ResultsDatabase(const ResultsDatabase&) = delete;
    ResultsDatabase& operator=(const ResultsDatabase&) = delete;
    Rows Query(const std::string& sql) const;

private:
    ::sqlite3* db_ = nullptr;
};

// A CSV file as rows of fields (quoted fields as results.csv writes them).
Rows ReadCsv(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);

} // namespace E2E
