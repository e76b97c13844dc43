// A run's results: its folder and files, the judging of its results by the
// run's limits, and its rows, which its StepCommitter moves into the database.
#include "runtime/results/ResultsStore.h"

#include "runtime/results/Database.h"
#include "runtime/results/Schema.h"
#include "runtime/results/Sha256.h"
#include "runtime/results/StepJournal.h"
#include "runtime/results/StepName.h"

#include <set>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

const char* const kCsvHeader = "time,repetition,step_id,loop_number,loop_values,block,"
                               "result_tag,kind,name,unit,value,low_limit,high_limit,verdict,"
                               "label\n";

const char* const kInsertRun =
    "INSERT INTO runs(procedure, file, folder, started, station, operator, dut, loop_units, "
    "run_uuid, lot, versions, procedure_sha256, run_folder, forwarded_steps, forwarded_end) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,0,0)";
const char* const kFinishRun =
    "UPDATE runs SET finished=?, exit_status=?, summary=?, verdict=? WHERE id=?";

// The run's connection only appends: what it reads again are the last
// pages of each table and index. In 512 KiB a batch of 1000 light steps
// stays in memory until its commit, and a page comes back from the file
// about once in 4000 steps; SQLite's default of about 2 MB took some
// 10^4 steps to fill on a new database, which a long run paid in memory
// and a short one did not.
constexpr int kRunCacheKiB = 512;

std::string LimitText(const std::optional<double>& bound)
{
    return bound ? FormatNumber(*bound) : std::string();
}

Verdict VerdictOf(StepOutcome outcome)
{
    switch (outcome)
    {
    case StepOutcome::Passed:
        return Verdict::Pass;
    case StepOutcome::Failed:
        return Verdict::Error;
    case StepOutcome::Aborted:
        return Verdict::Aborted;
    }
    return Verdict::Error;
}

} // namespace

ResultsStore::ResultsStore(const std::filesystem::path& resultsRoot,
                           const std::string& procedureName,
                           const std::filesystem::path& procedureFile, const RunInfo& info,
                           std::vector<Limit> limits, const Batching& batching)
    : batching_(batching), judge_(std::move(limits), info.repetitions > 1)
{
    std::error_code error;
    std::filesystem::create_directories(resultsRoot, error);
    if (error)
        throw std::runtime_error("cannot create the results folder " + resultsRoot.string() + ": " +
                                 error.message());
    databasePath_ = resultsRoot / "varnock.sqlite";
    db_ = std::make_unique<Database>(databasePath_, Database::Mode::ReadWrite, kRunCacheKiB);
    PrepareSchema(*db_);
    RecoverJournals(*db_);

    // Two runs of one procedure may start in the same second: the folder
    // that this process creates is its own.
    const auto base = SafeComponent(procedureName) + "-" + FolderTimestampNow();
    runFolder_ = resultsRoot / base;
    for (int n = 2; !std::filesystem::create_directory(runFolder_, error); ++n)
    {
        if (error)
            throw std::runtime_error("cannot create the run folder " + runFolder_.string() + ": " +
                                     error.message());
        runFolder_ = resultsRoot / (base + "-" + std::to_string(n));
    }
    runFolder_ = std::filesystem::absolute(runFolder_);
    runUuid_ = NewRunUuid();
    std::unique_ptr<StepJournal> journal;
    try
    {
        std::filesystem::create_directory(runFolder_ / "traces");
        // Made here, in a folder just made: none of them was there before.
        const auto open = [this](RunFile& file, const char* name)
        { file.Create(runFolder_ / name); };
        open(console_, "console.log");
        open(execution_, "execution.log");
        open(csv_, "results.csv");
        csv_ << kCsvHeader;
        FlushFilesLocked();
        InTransaction(*db_,
                      [&]
                      {
                          db_->Prepare(kInsertRun)
                              .Bind(procedureName)
                              .Bind(std::filesystem::absolute(procedureFile).string())
                              .Bind(runFolder_.string())
                              .Bind(TimestampNow())
                              .Bind(info.station)
                              .Bind(info.operatorName)
                              .Bind(info.dut)
                              .Bind(info.loopUnits)
                              .Bind(runUuid_)
                              .Bind(info.lot)
                              .Bind(info.versions)
                              .Bind(Sha256OfFile(procedureFile))
                              .Bind(runFolder_.filename().string())
                              .Run();
                          runId_ = db_->LastInsertId();
                          // Made before the run row is committed: a run
                          // that cannot keep its steps does not start.
                          journal = std::make_unique<StepJournal>(resultsRoot, runId_, runFolder_);
                      });
    }
    catch (...)
    {
        // A run that cannot start leaves no folder behind.
        if (journal)
            journal->Remove();
        journal.reset();
        console_.Close();
        execution_.Close();
        csv_.Close();
        std::filesystem::remove_all(runFolder_, error);
        throw;
    }
    committer_ = std::make_unique<StepCommitter>(*db_, runId_, std::move(journal), batching_);
}

ResultsStore::~ResultsStore()
{
    try
    {
        std::lock_guard lock(mutex_);
        if (step_)
        {
            // The runtime is ending under a step (an error or an exception):
            // what the step logged is kept, the step stays unfinished.
            auto rows = std::move(step_->rows);
            judge_.EndStep();
            step_.reset();
            RecordStepLocked(rows);
        }
        FlushFilesLocked();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "results: %s\n", e.what());
    }
    committer_->Stop();
    try
    {
        committer_->CommitNow();
        committer_->RemoveJournal();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr,
                     "results: %s; the steps not in the database stay in the journal %s, "
                     "which the station's next run or `varnock-run db migrate --db` takes in\n",
                     e.what(), committer_->JournalFile().c_str());
    }
}

void ResultsStore::OnCommitted(std::function<void()> listener)
{
    committer_->OnCommitted(std::move(listener));
}

void ResultsStore::RecordStepLocked(const StepRows& rows)
{
    committer_->Record(rows);
}

void ResultsStore::FlushFilesLocked(bool logsToo)
{
    const auto now = std::chrono::steady_clock::now();
    logsToo = logsToo || now - logsFlushed_ >= kLogFlushInterval;
    if (logsToo)
        logsFlushed_ = now;
    const std::pair<RunFile*, const char*> files[] = {
        {&csv_, "results.csv"}, {&console_, "console.log"}, {&execution_, "execution.log"}};
    for (const auto& [file, name] : files)
    {
        if (!file->IsOpen() || (file != &csv_ && !logsToo))
            continue;
        file->flush();
        if (!*file)
            throw std::runtime_error("cannot write " + (runFolder_ / name).string() +
                                     " (disk full or file size limit reached)");
    }
}

void ResultsStore::AppendConsole(const std::string& line)
{
    std::lock_guard lock(mutex_);
    console_ << line << '\n';
}

void ResultsStore::AppendExecution(const std::string& line)
{
    std::lock_guard lock(mutex_);
    execution_ << TimestampNow() << ' ' << line << '\n';
}

void ResultsStore::WriteCsvLocked(const ResultRow& row)
{
    csv_ << row.time << ',' << row.repetition << ',' << row.testStepId << ',' << row.loopNumber
         << ',' << CsvField(row.loopValues) << ',' << CsvField(row.block) << ','
         << CsvField(row.resultTag) << ',' << CsvField(row.kind) << ',' << CsvField(row.name) << ','
         << CsvField(row.unit) << ',' << CsvField(row.value) << ',' << LimitText(row.low) << ','
         << LimitText(row.high) << ',' << row.verdict << ','
         << CsvField(step_ ? step_->start.label : std::string()) << '\n';
}

void ResultsStore::JudgeReply(const std::vector<std::string>& replyIds,
                              const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::lock_guard lock(mutex_);
    if (!step_)
        throw std::logic_error("JudgeReply without StepStarted");
    for (auto& [row, verdict] : judge_.JudgeReply(replyIds, fields))
    {
        WriteCsvLocked(row);
        step_->rows.results.push_back(std::move(row));
        step_->resultsVerdict = Worst(step_->resultsVerdict, verdict);
    }
}

void ResultsStore::FailStep(const std::string& reason)
{
    std::lock_guard lock(mutex_);
    if (!step_)
        throw std::logic_error("FailStep without StepStarted");
    if (step_->failure.empty())
        step_->failure = reason;
    step_->resultsVerdict = Worst(step_->resultsVerdict, Verdict::Fail);
}

void ResultsStore::StepStarted(const StepStart& step)
{
    std::lock_guard lock(mutex_);
    const auto& c = step.context;
    StepRows rows;
    auto& row = rows.step;
    row.index = step.index;
    row.description = step.description;
    row.repetition = c.repetition;
    row.testStepId = c.testStepId;
    row.loopNumber = c.loopNumber;
    row.loopValues = c.loopValues;
    row.block = c.block;
    row.started = TimestampNow();
    row.function = step.function;
    row.parameters = step.parameters;
    row.label = step.label;
    step_ = OpenStep{step, std::move(rows), Verdict::None, {}};
    judge_.BeginStep(step_->start);
}

Verdict ResultsStore::StepFinished(StepOutcome outcome, const std::string& message,
                                   const std::string& reply)
{
    std::lock_guard lock(mutex_);
    if (!step_)
        throw std::logic_error("StepFinished without StepStarted");
    auto& step = *step_;
    auto verdict = Worst(VerdictOf(outcome), step.resultsVerdict);
    if (outcome == StepOutcome::Passed)
        for (auto& missing : judge_.MissingOfStep())
        {
            WriteCsvLocked(missing);
            step.rows.results.push_back(std::move(missing));
            verdict = Worst(verdict, Verdict::Inconclusive);
        }
    if (outcome != StepOutcome::Passed)
        judge_.Flag(VerdictOf(outcome), judge_.StepNameNow() + ": " +
                                            (message.empty() ? OutcomeText(outcome) : message));
    else if (!step.failure.empty())
        judge_.Flag(Verdict::Fail, judge_.StepNameNow() + ": " + step.failure);
    else
        judge_.Include(Verdict::Pass);
    auto& row = step.rows.step;
    row.ended = true;
    row.finished = TimestampNow();
    row.outcome = OutcomeText(outcome);
    row.message = message.empty() ? step.failure : message;
    row.reply = reply;
    row.verdict = VerdictText(verdict);
    auto rows = std::move(step.rows);
    judge_.EndStep();
    step_.reset();
    RecordStepLocked(rows);
    FlushFilesLocked(false);
    if (const auto error = committer_->Error(); !error.empty())
        throw DatabaseError(error + " (the steps so far are in the journal " +
                            committer_->JournalFile().string() + ")");
    return verdict;
}

void ResultsStore::AddResult(const ResultRecord& record)
{
    std::unique_lock lock(mutex_);
    Verdict verdict = Verdict::None;
    auto row = judge_.Judge(record, verdict);
    WriteCsvLocked(row);
    if (step_)
    {
        step_->rows.results.push_back(std::move(row));
        step_->resultsVerdict = Worst(step_->resultsVerdict, verdict);
        return;
    }
    lock.unlock();
    committer_->WriteAfterSteps([&] { InsertResultRow(*db_, runId_, 0, row); });
}

std::filesystem::path ResultsStore::AddTrace(const std::string& name, const std::string& csvText,
                                             const ResultContext& context)
{
    std::unique_lock lock(mutex_);
    const auto base = SafeComponent(name);
    // A name is taken by whatever is there, a link to nowhere as well. The
    // search goes on from the number the name's last trace took: a run that
    // logs a trace of one name at every step looks at one name a trace,
    // not at all the names before it.
    auto& next = nextTraceNumber_[base];
    const auto nameOf = [&](std::uint64_t n)
    {
        return runFolder_ / "traces" /
               (n < 2 ? base + ".csv" : base + "-" + std::to_string(n) + ".csv");
    };
    std::error_code ignored;
    auto file = nameOf(next);
    while (std::filesystem::symlink_status(file, ignored).type() !=
           std::filesystem::file_type::not_found)
        file = nameOf(next = std::max<std::uint64_t>(next + 1, 2));
    next = std::max<std::uint64_t>(next + 1, 2);
    {
        RunFile out;
        out.Create(file);
        out << csvText;
        out.Close();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    TraceRow trace{TimestampNow(), name + (context.block.empty() ? "" : " (" + context.block + ")"),
                   file.string(), csvText};
    if (step_)
    {
        step_->rows.traces.push_back(std::move(trace));
        return file;
    }
    lock.unlock();
    committer_->WriteAfterSteps([&] { InsertTraceRow(*db_, runId_, 0, trace); });
    return file;
}

Verdict ResultsStore::Conclude(Verdict outcome)
{
    committer_->CommitNow();
    std::vector<ResultRow> missing;
    Verdict verdict = Verdict::None;
    {
        std::lock_guard lock(mutex_);
        if (concluded_)
            return judge_.RunVerdict();
        concluded_ = true;
        judge_.Include(outcome);
        if (outcome == Verdict::Aborted)
            return judge_.RunVerdict();
        missing = judge_.MissingOfRun();
        for (const auto& row : missing)
            WriteCsvLocked(row);
        verdict = judge_.RunVerdict();
    }
    if (!missing.empty())
        committer_->WriteAfterSteps(
            [&]
            {
                for (const auto& row : missing)
                    InsertResultRow(*db_, runId_, 0, row);
            });
    std::lock_guard lock(mutex_);
    FlushFilesLocked();
    return verdict;
}

void ResultsStore::Finish(int exitStatus, const std::string& summary, Verdict verdict)
{
    if (verdict == Verdict::None)
        verdict = Conclude(Verdict::None);
    std::string verdictText;
    {
        std::lock_guard lock(mutex_);
        if (finished_)
            return;
        judge_.Include(verdict);
        verdictText = VerdictText(judge_.RunVerdict());
    }
    // A full write-ahead log (disk full, file size limit): moving it into
    // the database may leave room for the rows.
    std::string stepsLeft;
    try
    {
        committer_->CommitNow();
    }
    catch (const DatabaseError&)
    {
        db_->Checkpoint();
        try
        {
            committer_->CommitNow();
        }
        catch (const DatabaseError& e)
        {
            stepsLeft = e.what();
        }
    }
    const auto close = [&]
    {
        committer_->WriteBesideSteps(
            [&]
            {
                db_->Prepare(kFinishRun)
                    .Bind(TimestampNow())
                    .Bind(exitStatus)
                    .Bind(summary)
                    .Bind(verdictText)
                    .Bind(runId_)
                    .Run();
            });
    };
    try
    {
        close();
    }
    catch (const DatabaseError&)
    {
        db_->Checkpoint();
        close();
    }
    if (!stepsLeft.empty())
    {
        // The run row is closed all the same; its last steps wait in the journal.
        std::fprintf(stderr,
                     "results: %s; the run's last steps stay in the journal %s, which the "
                     "station's next run or `varnock-run db migrate --db` takes in\n",
                     stepsLeft.c_str(), committer_->JournalFile().c_str());
        std::lock_guard lock(mutex_);
        finished_ = true;
        FlushFilesLocked();
        return;
    }
    committer_->RemoveJournal(); // every step is in the database now
    std::lock_guard lock(mutex_);
    finished_ = true;
    FlushFilesLocked();
}

Verdict ResultsStore::RunVerdict() const
{
    std::lock_guard lock(mutex_);
    return judge_.RunVerdict();
}

std::vector<FlaggedItem> ResultsStore::Flagged() const
{
    std::lock_guard lock(mutex_);
    return judge_.Flagged();
}

} // namespace Tollmark::Varnock::Runtime
