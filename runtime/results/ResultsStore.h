// The results of one run: its folder, its database rows and their verdicts.
#pragma once

#include "runtime/results/ResultJudge.h"
#include "runtime/results/RunFile.h"
#include "runtime/results/RunRecords.h"
#include "runtime/results/StepCommitter.h"
#include "runtime/results/StepRows.h"
#include "runtime/results/Verdict.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class Database;

// Who ran what on which station; shown in the report.
struct RunInfo
{
    std::string station;
    std::string operatorName;
    std::string dut;
    std::string loopUnits;         // "Frequency=MHz;Power=dBm": the units of the loop variables
    std::string lot;               // the DUT's lot
    std::string versions;          // "varnock-run 1.4.0": the software that ran it
    std::uint32_t repetitions = 1; // --repeat: steps are named with their repetition past 1
};

// The results of one run: a folder results/<procedure>-<timestamp>/ with
// console.log, execution.log, results.csv and traces/, and the SQLite
// database results/varnock.sqlite that accumulates every run. A step's
// rows go to the run's journal with one write when it ends, so a finished
// step survives a kill of the runtime; its StepCommitter moves them into
// the database in batches (as Batching says, and at the end), one short
// transaction each, so several runs and outside readers share the database. Results get
// their verdicts from the run's limits as they arrive. Thread-safe: the
// runtime's serving threads and its console reader write concurrently.
class ResultsStore
{
public:
    // Opens (and checks) the database first, and takes into it the steps
    // that killed runs left in their journals: a damaged database or a
    // folder that cannot be written throws before any run folder exists.
    ResultsStore(const std::filesystem::path& resultsRoot, const std::string& procedureName,
                 const std::filesystem::path& procedureFile, const RunInfo& info = {},
                 std::vector<Limit> limits = {}, const Batching& batching = {});
    ~ResultsStore();
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    const std::filesystem::path& RunFolder() const { return runFolder_; }
    const std::filesystem::path& DatabasePath() const { return databasePath_; }
    std::int64_t RunId() const { return runId_; }
    // Made by the station at the start; names the run on a results server.
    const std::string& RunUuid() const { return runUuid_; }

    // Called on the committing thread after each batch reached the database
    // (set before the first step; it must not block).
    void OnCommitted(std::function<void()> listener);

    void AppendConsole(const std::string& line);
    void AppendExecution(const std::string& line);

    void StepStarted(const StepStart& step);
    // Records the step with its results and traces; returns its verdict: the
    // worst of its outcome and of its results' verdicts. Throws when the
    // step cannot be kept, or when an earlier batch failed to reach the
    // database (the steps stay in the journal).
    Verdict StepFinished(StepOutcome outcome, const std::string& message,
                         const std::string& reply = "{}");

    void AddResult(const ResultRecord& record);

    // Judges the running step's reply by the limits on reply fields that
    // apply to it: `replyIds` are the fields its function answers, `fields`
    // those the reply held. Each judged field becomes a result row of kind
    // "reply"; a field the reply lacks is inconclusive.
    void JudgeReply(const std::vector<std::string>& replyIds,
                    const std::vector<std::pair<std::string, std::string>>& fields);
    // The running step gets the verdict fail with this reason (a block
    // error under block-errors: fail); it completes and is recorded as ever.
    void FailStep(const std::string& reason);

    // Writes traces/<name>.csv (a unique name when taken, by a link too:
    // none is followed) and records it; returns the file written.
    std::filesystem::path AddTrace(const std::string& name, const std::string& csvText,
                                   const ResultContext& context);

    // Judges what is left once the steps are done: limits that never saw
    // their result become inconclusive (not in an aborted run). Returns the
    // run's verdict: the worst of `outcome` and of everything recorded.
    Verdict Conclude(Verdict outcome);
    // Moves every recorded step into the database, closes the run row with
    // its exit status, summary and verdict (the one Conclude gave; concluded
    // here when none is given) and removes the journal.
    void Finish(int exitStatus, const std::string& summary, Verdict verdict = Verdict::None);
    Verdict RunVerdict() const;
    // The failing, inconclusive and erroneous results and steps, in order.
    std::vector<FlaggedItem> Flagged() const;

private:
    struct OpenStep
    {
        StepStart start;
        StepRows rows;
        Verdict resultsVerdict = Verdict::None;
        std::string failure; // FailStep's reason
    };

    void WriteCsvLocked(const ResultRow& row);
    // Into the journal, where the next batch reads it back.
    void RecordStepLocked(const StepRows& rows);
    // results.csv always; the logs too when `logsToo` or when they were last
    // written out kLogFlushInterval ago (a busy run pays no write per step).
    void FlushFilesLocked(bool logsToo = true);

    Batching batching_;
    // Lock order: mutex_ before the committer's. A step never waits for the database.
    mutable std::mutex mutex_;
    std::filesystem::path runFolder_;
    std::filesystem::path databasePath_;
    std::unique_ptr<Database> db_;
    RunFile console_;
    RunFile execution_;
    RunFile csv_;
    std::int64_t runId_ = 0;
    std::string runUuid_;
    ResultJudge judge_;
    std::optional<OpenStep> step_;
    std::unique_ptr<StepCommitter> committer_;
    // By trace file name: the number its next trace tries first (0: none yet).
    std::map<std::string, std::uint64_t> nextTraceNumber_;
    static constexpr std::chrono::milliseconds kLogFlushInterval{20};
    std::chrono::steady_clock::time_point logsFlushed_{};
    bool concluded_ = false;
    bool finished_ = false;
};

// One CSV field, quoted when it holds a separator, a quote or a line end.
std::string CsvField(const std::string& text);

// UTC with its offset as 2026-12-22T15:04:05.123+00:00, and local time as
// 20261222-150405 for folder names.
std::string TimestampNow();
std::string FolderTimestampNow();

// A name from a procedure or a block as one path component, never a path.
std::string SafeComponent(const std::string& name);

} // namespace Tollmark::Varnock::Runtime
