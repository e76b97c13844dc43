#include "runtime/results/ResultsStore.h"

#include "runtime/results/Database.h"
#include "runtime/results/Schema.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>

namespace Varnock::Runtime
{
namespace
{

const char* const kCsvHeader = "time,repetition,step_id,loop_number,loop_values,block,"
                               "result_tag,kind,name,unit,value,low_limit,high_limit,verdict\n";

const char* const kInsertRun =
    "INSERT INTO runs(procedure, file, folder, started, station, operator, dut, loop_units) "
    "VALUES(?,?,?,?,?,?,?,?)";
const char* const kInsertStep =
    "INSERT INTO steps(run_id, step_index, description, repetition, test_step_id, loop_number, "
    "loop_values, block, started, finished, outcome, message, function, parameters, reply, "
    "verdict) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertResult =
    "INSERT INTO results(run_id, step_id, time, repetition, test_step_id, loop_number, "
    "loop_values, block, result_tag, kind, name, unit, value, number, low_limit, high_limit, "
    "verdict, reason) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertTrace =
    "INSERT INTO traces(run_id, step_id, time, name, file, content) VALUES(?,?,?,?,?,?)";
const char* const kFinishRun =
    "UPDATE runs SET finished=?, exit_status=?, summary=?, verdict=? WHERE id=?";

// Local time of now. glibc's localtime_r looks at /etc/localtime again
// on every call (a stat, twice a step); within one second the answer
// cannot change, so each thread keeps the last second it converted.
std::tm LocalNow(std::chrono::system_clock::time_point now)
{
    thread_local std::time_t lastSeconds = -1;
    thread_local std::tm lastLocal{};
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != lastSeconds)
    {
        localtime_r(&seconds, &lastLocal);
        lastSeconds = seconds;
    }
    return lastLocal;
}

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

const char* OutcomeText(StepOutcome outcome)
{
    switch (outcome)
    {
    case StepOutcome::Passed:
        return "passed";
    case StepOutcome::Failed:
        return "failed";
    case StepOutcome::Aborted:
        return "aborted";
    }
    return "unknown";
}

std::string SafeComponent(const std::string& name)
{
    std::string out;
    for (const char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')
                   ? c
                   : '_';
    if (out.empty() || out == "." || out == "..")
        out = "unnamed";
    return out;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string TimestampNow()
{
    const auto now = std::chrono::system_clock::now();
    const auto t = LocalNow(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
    return text;
}

std::string FolderTimestampNow()
{
    const auto t = LocalNow(std::chrono::system_clock::now());
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

ResultsStore::ResultsStore(const std::filesystem::path& resultsRoot,
                           const std::string& procedureName,
                           const std::filesystem::path& procedureFile, const RunInfo& info,
                           std::vector<Limit> limits)
    : limits_(std::move(limits)), limitSeen_(limits_.size(), false)
{
    std::error_code error;
    std::filesystem::create_directories(resultsRoot, error);
    if (error)
        throw std::runtime_error("cannot create the results folder " + resultsRoot.string() + ": " +
                                 error.message());
    databasePath_ = resultsRoot / "varnock.sqlite";
    db_ = std::make_unique<Database>(databasePath_, Database::Mode::ReadWrite);
    PrepareSchema(*db_);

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
    try
    {
        std::filesystem::create_directory(runFolder_ / "traces");
        const auto open = [this](std::ofstream& file, const char* name)
        {
            file.open(runFolder_ / name, std::ios::out | std::ios::trunc);
            if (!file)
                throw std::runtime_error("cannot create " + (runFolder_ / name).string());
        };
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
                              .Run();
                          runId_ = db_->LastInsertId();
                      });
    }
    catch (...)
    {
        // A run that cannot start leaves no folder behind.
        console_.close();
        execution_.close();
        csv_.close();
        std::filesystem::remove_all(runFolder_, error);
        throw;
    }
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
            auto step = std::move(*step_);
            step_.reset();
            WriteStepLocked(step, nullptr, {});
        }
        FlushFilesLocked();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "results: %s\n", e.what());
    }
}

void ResultsStore::FlushFilesLocked(bool logsToo)
{
    const auto now = std::chrono::steady_clock::now();
    logsToo = logsToo || now - logsFlushed_ >= kLogFlushInterval;
    if (logsToo)
        logsFlushed_ = now;
    const std::pair<std::ofstream*, const char*> files[] = {
        {&csv_, "results.csv"}, {&console_, "console.log"}, {&execution_, "execution.log"}};
    for (const auto& [file, name] : files)
    {
        if (!file->is_open() || (file != &csv_ && !logsToo))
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

void ResultsStore::FlagLocked(Verdict verdict, std::string text)
{
    verdict_ = Worst(verdict_, verdict);
    if (verdict > Verdict::Pass)
        flagged_.push_back({verdict, std::move(text)});
}

ResultsStore::PendingResult ResultsStore::JudgeLocked(const ResultRecord& record)
{
    PendingResult pending{record, TimestampNow(), {}, {}, {}};
    const ResultPlace place{record.context.block, record.context.testStepId,
                            record.context.loopValues};
    for (std::size_t i = 0; i < limits_.size(); ++i)
    {
        const auto& limit = limits_[i];
        if (!LimitApplies(limit, record.name, place))
            continue;
        pending.low = limit.min;
        pending.high = limit.max;
        pending.judgement = Judge(limit, record.value, record.unit);
        limitSeen_[i] = true;
        if (step_)
            step_->limitSeen[i] = true;
        if (pending.judgement.verdict != Verdict::Pass)
            FlagLocked(pending.judgement.verdict,
                       record.name + " = " + (record.value.empty() ? "(none)" : record.value) +
                           (record.unit.empty() ? "" : " " + record.unit) + ", limits " +
                           DescribeLimits(limit.min, limit.max, limit.unit) + ": " +
                           pending.judgement.reason +
                           (step_ ? " (step " + std::to_string(step_->start.index) + " " +
                                        step_->start.description + ")"
                                  : ""));
        else
            verdict_ = Worst(verdict_, Verdict::Pass);
        break; // the first limit that applies is the one that counts
    }
    const auto& c = record.context;
    csv_ << pending.time << ',' << c.repetition << ',' << c.testStepId << ',' << c.loopNumber << ','
         << CsvField(c.loopValues) << ',' << CsvField(c.block) << ',' << CsvField(record.resultTag)
         << ',' << CsvField(record.kind) << ',' << CsvField(record.name) << ','
         << CsvField(record.unit) << ',' << CsvField(record.value) << ',' << LimitText(pending.low)
         << ',' << LimitText(pending.high) << ',' << VerdictText(pending.judgement.verdict) << '\n';
    return pending;
}

void ResultsStore::WriteResultLocked(const PendingResult& result, std::int64_t stepRow)
{
    const auto& r = result.record;
    const auto& c = r.context;
    const auto verdict = VerdictText(result.judgement.verdict);
    db_->Prepare(kInsertResult)
        .Bind(runId_)
        .Bind(stepRow)
        .Bind(result.time)
        .Bind(c.repetition)
        .Bind(c.testStepId)
        .Bind(c.loopNumber)
        .Bind(c.loopValues)
        .Bind(c.block)
        .Bind(r.resultTag)
        .Bind(r.kind)
        .Bind(r.name)
        .Bind(r.unit)
        .Bind(r.value)
        .Bind(ParseNumber(r.value))
        .Bind(result.low)
        .Bind(result.high)
        .Bind(std::string(verdict))
        .Bind(result.judgement.reason)
        .Run();
}

void ResultsStore::WriteTraceLocked(const PendingTrace& trace, std::int64_t stepRow)
{
    db_->Prepare(kInsertTrace)
        .Bind(runId_)
        .Bind(stepRow)
        .Bind(trace.time)
        .Bind(trace.name)
        .Bind(trace.file)
        .Bind(trace.content)
        .Run();
}

void ResultsStore::WriteStepLocked(const OpenStep& step, const StepEnd* end,
                                   const std::vector<const Limit*>& missing)
{
    InTransaction(*db_,
                  [&]
                  {
                      const auto& c = step.start.context;
                      auto& insert = db_->Prepare(kInsertStep);
                      insert.Bind(runId_)
                          .Bind(step.start.index)
                          .Bind(step.start.description)
                          .Bind(c.repetition)
                          .Bind(c.testStepId)
                          .Bind(c.loopNumber)
                          .Bind(c.loopValues)
                          .Bind(c.block)
                          .Bind(step.started);
                      if (end)
                          insert.Bind(TimestampNow())
                              .Bind(std::string(OutcomeText(end->outcome)))
                              .Bind(end->message);
                      else // unfinished: no end, outcome or message
                          insert.BindNull().BindNull().BindNull();
                      insert.Bind(step.start.function).Bind(step.start.parameters);
                      if (end)
                          insert.Bind(end->reply).Bind(std::string(VerdictText(end->verdict)));
                      else
                          insert.BindNull().BindNull();
                      insert.Run();
                      const auto row = db_->LastInsertId();
                      for (const auto& result : step.results)
                          WriteResultLocked(result, row);
                      for (const auto& trace : step.traces)
                          WriteTraceLocked(trace, row);
                      for (const auto* limit : missing)
                          MissingLocked(*limit, c, row);
                  });
}

void ResultsStore::StepStarted(const StepStart& step)
{
    std::lock_guard lock(mutex_);
    step_ = OpenStep{step, TimestampNow(), {}, {}, std::vector<bool>(limits_.size(), false)};
}

void ResultsStore::MissingLocked(const Limit& limit, const ResultContext& context,
                                 std::int64_t stepRow)
{
    ResultRecord record{context, "", "result", limit.result, limit.unit, ""};
    PendingResult missing{record,
                          TimestampNow(),
                          limit.min,
                          limit.max,
                          {Verdict::Inconclusive, "the result never arrived"}};
    FlagLocked(
        Verdict::Inconclusive,
        limit.result + ": no value, limits " + DescribeLimits(limit.min, limit.max, limit.unit) +
            " (" + limit.origin +
            (step_ ? ", step " + std::to_string(step_->start.index) + " " + step_->start.description
                   : "") +
            ")");
    const auto& c = context;
    csv_ << missing.time << ',' << c.repetition << ',' << c.testStepId << ',' << c.loopNumber << ','
         << CsvField(c.loopValues) << ',' << CsvField(c.block) << ",,result,"
         << CsvField(limit.result) << ',' << CsvField(limit.unit) << ",," << LimitText(limit.min)
         << ',' << LimitText(limit.max) << ",inconclusive\n";
    WriteResultLocked(missing, stepRow);
}

Verdict ResultsStore::StepFinished(StepOutcome outcome, const std::string& message,
                                   const std::string& reply)
{
    std::lock_guard lock(mutex_);
    if (!step_)
        throw std::logic_error("StepFinished without StepStarted");
    auto& step = *step_;
    auto verdict = VerdictOf(outcome);
    for (const auto& result : step.results)
        verdict = Worst(verdict, result.judgement.verdict);
    const auto& c = step.start.context;
    const ResultPlace place{c.block, c.testStepId, c.loopValues};
    std::vector<const Limit*> missing;
    if (outcome == StepOutcome::Passed)
        for (std::size_t i = 0; i < limits_.size(); ++i)
            if (limits_[i].step && !step.limitSeen[i] &&
                LimitApplies(limits_[i], limits_[i].result, place))
            {
                missing.push_back(&limits_[i]);
                limitSeen_[i] = true;
                verdict = Worst(verdict, Verdict::Inconclusive);
            }
    if (outcome != StepOutcome::Passed)
        FlagLocked(VerdictOf(outcome),
                   step.start.description + " (step " + std::to_string(step.start.index) +
                       "): " + (message.empty() ? OutcomeText(outcome) : message));
    else
        verdict_ = Worst(verdict_, Verdict::Pass);
    const StepEnd end{outcome, message, reply, verdict};
    WriteStepLocked(step, &end, missing);
    step_.reset();
    FlushFilesLocked(false);
    return verdict;
}

void ResultsStore::AddResult(const ResultRecord& record)
{
    std::lock_guard lock(mutex_);
    auto pending = JudgeLocked(record);
    if (step_)
    {
        step_->results.push_back(std::move(pending));
        return;
    }
    InTransaction(*db_, [&] { WriteResultLocked(pending, 0); });
}

std::filesystem::path ResultsStore::AddTrace(const std::string& name, const std::string& csvText,
                                             const ResultContext& context)
{
    std::lock_guard lock(mutex_);
    const auto base = SafeComponent(name);
    auto file = runFolder_ / "traces" / (base + ".csv");
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = runFolder_ / "traces" / (base + "-" + std::to_string(n) + ".csv");
    {
        std::ofstream out(file, std::ios::binary);
        out << csvText;
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    PendingTrace trace{name + (context.block.empty() ? "" : " (" + context.block + ")"),
                       file.string(), csvText, TimestampNow()};
    if (step_)
        step_->traces.push_back(std::move(trace));
    else
        InTransaction(*db_, [&] { WriteTraceLocked(trace, 0); });
    return file;
}

Verdict ResultsStore::Conclude(Verdict outcome)
{
    std::lock_guard lock(mutex_);
    if (concluded_)
        return verdict_;
    concluded_ = true;
    verdict_ = Worst(verdict_, outcome);
    if (outcome == Verdict::Aborted)
        return verdict_;
    // A limit whose result never came (or whose step never ran).
    InTransaction(*db_,
                  [&]
                  {
                      for (std::size_t i = 0; i < limits_.size(); ++i)
                          if (!limitSeen_[i])
                              MissingLocked(limits_[i], {0, 0, 0, "", limits_[i].block}, 0);
                  });
    FlushFilesLocked();
    return verdict_;
}

void ResultsStore::Finish(int exitStatus, const std::string& summary, Verdict verdict)
{
    if (verdict == Verdict::None)
        verdict = Conclude(Verdict::None);
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    verdict_ = Worst(verdict_, verdict);
    const auto close = [&]
    {
        InTransaction(*db_,
                      [&]
                      {
                          db_->Prepare(kFinishRun)
                              .Bind(TimestampNow())
                              .Bind(exitStatus)
                              .Bind(summary)
                              .Bind(std::string(VerdictText(verdict_)))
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
        // A full write-ahead log (disk full, file size limit): moving it into
        // the database may leave room for the one row that closes the run.
        db_->Checkpoint();
        close();
    }
    finished_ = true;
    FlushFilesLocked();
}

Verdict ResultsStore::RunVerdict() const
{
    std::lock_guard lock(mutex_);
    return verdict_;
}

std::vector<FlaggedItem> ResultsStore::Flagged() const
{
    std::lock_guard lock(mutex_);
    return flagged_;
}

} // namespace Varnock::Runtime
