#include "runtime/results/ResultsStore.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace Varnock::Runtime
{
namespace
{

// Each step is its own transaction. In WAL mode, synchronous=NORMAL keeps
// every committed step through a crash or kill of any process of the run and
// syncs the disk only at checkpoints; FULL would sync on every step, which
// costs more than the step itself.
const char* const kSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY, procedure TEXT, file TEXT, folder TEXT,
  started TEXT, finished TEXT, exit_status INTEGER, summary TEXT);
CREATE TABLE IF NOT EXISTS steps(
  id INTEGER PRIMARY KEY, run_id INTEGER REFERENCES runs(id), step_index INTEGER,
  description TEXT, repetition INTEGER, test_step_id INTEGER, loop_number INTEGER,
  loop_values TEXT, block TEXT, started TEXT, finished TEXT, outcome TEXT, message TEXT);
CREATE TABLE IF NOT EXISTS results(
  id INTEGER PRIMARY KEY, run_id INTEGER REFERENCES runs(id), step_id INTEGER, time TEXT,
  repetition INTEGER, test_step_id INTEGER, loop_number INTEGER, loop_values TEXT,
  block TEXT, result_tag TEXT, kind TEXT, name TEXT, unit TEXT, value TEXT);
CREATE TABLE IF NOT EXISTS traces(
  id INTEGER PRIMARY KEY, run_id INTEGER REFERENCES runs(id), step_id INTEGER, time TEXT,
  name TEXT, file TEXT, content TEXT);
)sql";

const char* const kCsvHeader = "time,repetition,step_id,loop_number,loop_values,block,"
                               "result_tag,kind,name,unit,value\n";

// A name from a procedure or a block becomes one path component, never a path.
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

// Binds values to a statement, runs it once and finalises it.
class Statement
{
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("results database: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement& Bind(const std::string& text)
    {
        sqlite3_bind_text(stmt_, ++index_, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(std::int64_t value)
    {
        sqlite3_bind_int64(stmt_, ++index_, value);
        return *this;
    }
    void Run()
    {
        if (sqlite3_step(stmt_) != SQLITE_DONE)
            throw std::runtime_error(std::string("results database: ") + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

std::string FormatNow(const char* pattern, bool millis)
{
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::ostringstream out;
    out << std::put_time(&local, pattern);
    if (millis)
    {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
        out << '.' << std::setw(3) << std::setfill('0') << ms.count();
    }
    return out.str();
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
    return FormatNow("%Y-%m-%dT%H:%M:%S", true);
}
std::string FolderTimestampNow()
{
    return FormatNow("%Y%m%d-%H%M%S", false);
}

ResultsStore::ResultsStore(const std::filesystem::path& resultsRoot,
                           const std::string& procedureName,
                           const std::filesystem::path& procedureFile)
{
    std::filesystem::create_directories(resultsRoot);
    const auto base = SafeComponent(procedureName) + "-" + FolderTimestampNow();
    runFolder_ = resultsRoot / base;
    for (int n = 2; std::filesystem::exists(runFolder_); ++n)
        runFolder_ = resultsRoot / (base + "-" + std::to_string(n));
    std::filesystem::create_directories(runFolder_ / "traces");

    const auto open = [this](std::ofstream& file, const char* name)
    {
        file.open(runFolder_ / name, std::ios::out | std::ios::trunc);
        if (!file)
            throw std::runtime_error("cannot create " + (runFolder_ / name).string());
    };
    open(console_, "console.log");
    open(execution_, "execution.log");
    open(csv_, "results.csv");
    csv_ << kCsvHeader << std::flush;

    databasePath_ = resultsRoot / "varnock.sqlite";
    if (sqlite3_open(databasePath_.c_str(), &db_) != SQLITE_OK)
    {
        const std::string error = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open the results database " + databasePath_.string() +
                                 ": " + error);
    }
    sqlite3_busy_timeout(db_, 5000);
    Execute(kSchema);
    Statement(db_, "INSERT INTO runs(procedure, file, folder, started) VALUES(?,?,?,?)")
        .Bind(procedureName)
        .Bind(std::filesystem::absolute(procedureFile).string())
        .Bind(runFolder_.string())
        .Bind(TimestampNow())
        .Run();
    runId_ = sqlite3_last_insert_rowid(db_);
}

ResultsStore::~ResultsStore()
{
    try
    {
        std::lock_guard lock(mutex_);
        CommitLocked();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "results: %s\n", e.what());
    }
    sqlite3_close(db_);
}

void ResultsStore::Execute(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        const std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("results database: " + text);
    }
}

void ResultsStore::CommitLocked()
{
    if (db_ && !sqlite3_get_autocommit(db_))
        Execute("COMMIT");
}

void ResultsStore::AppendConsole(const std::string& line)
{
    std::lock_guard lock(mutex_);
    console_ << line << '\n' << std::flush;
}

void ResultsStore::AppendExecution(const std::string& line)
{
    std::lock_guard lock(mutex_);
    execution_ << TimestampNow() << ' ' << line << '\n' << std::flush;
}

std::int64_t ResultsStore::StepStarted(int index, const std::string& description,
                                       const ResultContext& context)
{
    std::lock_guard lock(mutex_);
    CommitLocked();
    Execute("BEGIN");
    Statement(db_, "INSERT INTO steps(run_id, step_index, description, repetition, test_step_id, "
                   "loop_number, loop_values, block, started) VALUES(?,?,?,?,?,?,?,?,?)")
        .Bind(runId_)
        .Bind(index)
        .Bind(description)
        .Bind(context.repetition)
        .Bind(context.testStepId)
        .Bind(context.loopNumber)
        .Bind(context.loopValues)
        .Bind(context.block)
        .Bind(TimestampNow())
        .Run();
    currentStep_ = sqlite3_last_insert_rowid(db_);
    return currentStep_;
}

void ResultsStore::StepFinished(std::int64_t step, StepOutcome outcome, const std::string& message)
{
    std::lock_guard lock(mutex_);
    Statement(db_, "UPDATE steps SET finished=?, outcome=?, message=? WHERE id=?")
        .Bind(TimestampNow())
        .Bind(std::string(OutcomeText(outcome)))
        .Bind(message)
        .Bind(step)
        .Run();
    CommitLocked();
    currentStep_ = 0;
}

void ResultsStore::AddResult(const ResultRecord& r)
{
    std::lock_guard lock(mutex_);
    const auto time = TimestampNow();
    const auto& c = r.context;
    csv_ << time << ',' << c.repetition << ',' << c.testStepId << ',' << c.loopNumber << ','
         << CsvField(c.loopValues) << ',' << CsvField(c.block) << ',' << CsvField(r.resultTag)
         << ',' << CsvField(r.kind) << ',' << CsvField(r.name) << ',' << CsvField(r.unit) << ','
         << CsvField(r.value) << '\n'
         << std::flush;
    Statement(db_, "INSERT INTO results(run_id, step_id, time, repetition, test_step_id, "
                   "loop_number, loop_values, block, result_tag, kind, name, unit, value) "
                   "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)")
        .Bind(runId_)
        .Bind(currentStep_)
        .Bind(time)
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
        .Run();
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
        if (!out)
            throw std::runtime_error("cannot write " + file.string());
    }
    Statement(db_, "INSERT INTO traces(run_id, step_id, time, name, file, content) "
                   "VALUES(?,?,?,?,?,?)")
        .Bind(runId_)
        .Bind(currentStep_)
        .Bind(TimestampNow())
        .Bind(name + (context.block.empty() ? "" : " (" + context.block + ")"))
        .Bind(file.string())
        .Bind(csvText)
        .Run();
    return file;
}

void ResultsStore::Finish(int exitStatus, const std::string& summary)
{
    std::lock_guard lock(mutex_);
    if (finished_)
        return;
    finished_ = true;
    Statement(db_, "UPDATE runs SET finished=?, exit_status=?, summary=? WHERE id=?")
        .Bind(TimestampNow())
        .Bind(exitStatus)
        .Bind(summary)
        .Bind(runId_)
        .Run();
    CommitLocked();
}

} // namespace Varnock::Runtime
