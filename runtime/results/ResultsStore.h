#pragma once

#include "runtime/results/Verdict.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Varnock::Runtime
{

class Database;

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

// Who ran what on which station; shown in the report.
struct RunInfo
{
    std::string station;
    std::string operatorName;
    std::string dut;
    std::string loopUnits; // "Frequency=MHz;Power=dBm": the units of the loop variables
};

// A result or step that did not pass, for the summary at the end of a run.
struct FlaggedItem
{
    Verdict verdict = Verdict::None;
    std::string text;
};

// One step as the runner starts it.
struct StepStart
{
    int index = 0;
    std::string description;
    std::string function;
    std::string parameters; // JSON object of the parameters as sent
    ResultContext context;
};

// The results of one run: a folder results/<procedure>-<timestamp>/ with
// console.log, execution.log, results.csv and traces/, and the SQLite
// database results/varnock.sqlite that accumulates every run. A step's
// rows are written when it ends, in one short transaction, so several runs
// and outside readers share the database; a finished step survives a kill
// of the runtime. Results get their verdicts from the run's limits as they
// arrive. Thread-safe: the runtime's serving threads and its console reader
// write concurrently.
class ResultsStore
{
public:
    // Opens (and checks) the database first: a damaged database or a folder
    // that cannot be written throws before any run folder exists.
    ResultsStore(const std::filesystem::path& resultsRoot, const std::string& procedureName,
                 const std::filesystem::path& procedureFile, const RunInfo& info = {},
                 std::vector<Limit> limits = {});
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    const std::filesystem::path& RunFolder() const { return runFolder_; }
    const std::filesystem::path& DatabasePath() const { return databasePath_; }
    std::int64_t RunId() const { return runId_; }

    void AppendConsole(const std::string& line);
    void AppendExecution(const std::string& line);

    void StepStarted(const StepStart& step);
    // Writes the step with its results and traces; returns its verdict: the
    // worst of its outcome and of its results' verdicts.
    Verdict StepFinished(StepOutcome outcome, const std::string& message,
                         const std::string& reply = "{}");

    void AddResult(const ResultRecord& record);

    // Writes traces/<name>.csv (a unique name when taken) and records it;
    // returns the file written.
    std::filesystem::path AddTrace(const std::string& name, const std::string& csvText,
                                   const ResultContext& context);

    // Judges what is left once the steps are done: limits that never saw
    // their result become inconclusive (not in an aborted run). Returns the
    // run's verdict: the worst of `outcome` and of everything recorded.
    Verdict Conclude(Verdict outcome);
    // Closes the run row with its exit status, summary and verdict (the one
    // Conclude gave; concluded here when none is given).
    void Finish(int exitStatus, const std::string& summary, Verdict verdict = Verdict::None);
    Verdict RunVerdict() const;
    // The failing, inconclusive and erroneous results and steps, in order.
    std::vector<FlaggedItem> Flagged() const;

private:
    struct PendingResult
    {
        ResultRecord record;
        std::string time;
        std::optional<double> low, high;
        Judgement judgement;
    };
    struct PendingTrace
    {
        std::string name, file, content, time;
    };
    struct OpenStep
    {
        StepStart start;
        std::string started;
        std::vector<PendingResult> results;
        std::vector<PendingTrace> traces;
        std::vector<bool> limitSeen;
    };

    struct StepEnd
    {
        StepOutcome outcome;
        std::string message, reply;
        Verdict verdict;
    };

    // The step's row with its results and traces (and the limits it left
    // without a value), in one transaction; `end` is null for an unfinished step.
    void WriteStepLocked(const OpenStep& step, const StepEnd* end,
                         const std::vector<const Limit*>& missing);
    PendingResult JudgeLocked(const ResultRecord& record);
    void MissingLocked(const Limit& limit, const ResultContext& context, std::int64_t stepRow);
    void WriteResultLocked(const PendingResult& result, std::int64_t stepRow);
    void WriteTraceLocked(const PendingTrace& trace, std::int64_t stepRow);
    // results.csv always; the logs too when `logsToo` or when they were last
    // written out kLogFlushInterval ago (a busy run pays no write per step).
    void FlushFilesLocked(bool logsToo = true);
    void FlagLocked(Verdict verdict, std::string text);

    mutable std::mutex mutex_;
    std::filesystem::path runFolder_;
    std::filesystem::path databasePath_;
    std::unique_ptr<Database> db_;
    std::ofstream console_;
    std::ofstream execution_;
    std::ofstream csv_;
    std::int64_t runId_ = 0;
    std::vector<Limit> limits_;
    std::vector<bool> limitSeen_;
    std::optional<OpenStep> step_;
    Verdict verdict_ = Verdict::None;
    std::vector<FlaggedItem> flagged_;
    static constexpr std::chrono::milliseconds kLogFlushInterval{20};
    std::chrono::steady_clock::time_point logsFlushed_{};
    bool concluded_ = false;
    bool finished_ = false;
};

// One CSV field, quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text);

// Local time as 2026-12-22T15:04:05.123 and as 20261222-150405 for folder names.
std::string TimestampNow();
std::string FolderTimestampNow();

// A name from a procedure or a block as one path component, never a path.
std::string SafeComponent(const std::string& name);

} // namespace Varnock::Runtime
