#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace Varnock::Runtime
{

// Where a result came from: the call context of the block function that
// logged it, and the loop it ran in.
struct ResultContext
{
    std::uint32_t repetition = 0;
    std::uint32_t testStepId = 0;
    std::uint32_t loopNumber = 0;
    std::string loopValues; // "Frequency=1920" (the loop's current values)
    std::string block;
};

struct ResultRecord
{
    ResultContext context;
    std::string resultTag;
    std::string kind; // "timing" or "result"
    std::string name;
    std::string unit;
    std::string value;
};

enum class StepOutcome
{
    Passed,
    Failed,
    Aborted
};

const char* OutcomeText(StepOutcome outcome);

// The results of one run: a folder results/<procedure>-<timestamp>/ with
// console.log, execution.log, results.csv and traces/, and the SQLite
// database results/varnock.sqlite that accumulates every run. Every step is
// committed when it ends, so a run that is aborted or whose host dies keeps
// everything written before. Thread-safe: the runtime's serving threads and
// its console reader write concurrently.
class ResultsStore
{
public:
    ResultsStore(const std::filesystem::path& resultsRoot, const std::string& procedureName,
                 const std::filesystem::path& procedureFile);
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    const std::filesystem::path& RunFolder() const { return runFolder_; }
    const std::filesystem::path& DatabasePath() const { return databasePath_; }
    std::int64_t RunId() const { return runId_; }

    void AppendConsole(const std::string& line);
    void AppendExecution(const std::string& line);

    // Returns the step's row id for StepFinished.
    std::int64_t StepStarted(int index, const std::string& description,
                             const ResultContext& context);
    void StepFinished(std::int64_t step, StepOutcome outcome, const std::string& message);

    void AddResult(const ResultRecord& record);

    // Writes traces/<name>.csv (a unique name when taken) and records it;
    // returns the file written.
    std::filesystem::path AddTrace(const std::string& name, const std::string& csvText,
                                   const ResultContext& context);

    // Ends the run with its exit status; commits everything.
    void Finish(int exitStatus, const std::string& summary);

private:
    void Execute(const char* sql);
    void CommitLocked();

    std::mutex mutex_;
    std::filesystem::path runFolder_;
    std::filesystem::path databasePath_;
    std::ofstream console_;
    std::ofstream execution_;
    std::ofstream csv_;
    sqlite3* db_ = nullptr;
    std::int64_t runId_ = 0;
    std::int64_t currentStep_ = 0;
    bool finished_ = false;
};

// One CSV field, quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text);

// Local time as 2026-12-22T15:04:05.123 and as 20261222-150405 for folder names.
std::string TimestampNow();
std::string FolderTimestampNow();

} // namespace Varnock::Runtime
