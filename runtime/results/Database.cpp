// The SQLite connection of the results: checked on open, prepared
// statements kept, every statement within its time limit.
#include "runtime/results/Database.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Other runs of the station and outside readers share the file; each of
// them holds a write lock for one short transaction only.
constexpr int kBusyTimeoutMs = 10000;

std::string ErrorOf(sqlite3* db)
{
    if (!db)
        return "out of memory";
    std::string text = sqlite3_errmsg(db);
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_FULL || code == SQLITE_IOERR_WRITE || code == SQLITE_IOERR_FSYNC ||
        code == SQLITE_IOERR_TRUNCATE)
        text += " (disk full or file size limit reached)";
    return text;
}

// An existing file must start as an SQLite database does; anything else is
// refused before SQLite could take it for an empty database and write to it.
void CheckHeader(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size == 0)
        return;
    char header[16] = {};
    std::ifstream in(file, std::ios::binary);
    in.read(header, sizeof header);
    if (!in || std::memcmp(header, "SQLite format 3", 16) != 0)
        throw DatabaseError("the results database " + file.string() +
                            " is not an SQLite database; it is left as it is (move it away or "
                            "name another results folder)");
}

} // namespace

namespace
{

// Interrupts the statement once its deadline has passed.
int PastDeadline(void* context)
{
    const auto* clock = static_cast<const StatementClock*>(context);
    return clock->limit.count() > 0 && std::chrono::steady_clock::now() > clock->deadline ? 1 : 0;
}

// The text of an error, and for an interrupted statement why it was.
std::string StepError(sqlite3* db, const StatementClock* clock)
{
    if (clock && clock->limit.count() > 0 && sqlite3_errcode(db) == SQLITE_INTERRUPT)
    {
        const auto ms = clock->limit.count();
        return "a query ran longer than its time limit of " +
               (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms") +
               " and was stopped (--query-limit sets the limit)";
    }
    return ErrorOf(db);
}

} // namespace

Statement::Statement(sqlite3* db, const std::string& sql, StatementClock* clock)
    : db_(db), clock_(clock)
{
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        throw DatabaseError("results database: " + ErrorOf(db));
}

Statement::~Statement()
{
    sqlite3_finalize(stmt_);
}

void Statement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    index_ = 0;
    running_ = false;
}

Statement& Statement::Bind(const std::string& text)
{
    if (running_)
        Reset(); // a statement left in the middle of its rows
    sqlite3_bind_text(stmt_, ++index_, text.c_str(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindBorrowed(const std::string& text)
{
    if (running_)
        Reset(); // a statement left in the middle of its rows
    // Step() clears the bindings when the statement is done with them.
    sqlite3_bind_text(stmt_, ++index_, text.c_str(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::Bind(std::int64_t value)
{
    if (running_)
        Reset(); // a statement left in the middle of its rows
    sqlite3_bind_int64(stmt_, ++index_, value);
    return *this;
}

Statement& Statement::Bind(std::optional<double> value)
{
    if (running_)
        Reset(); // a statement left in the middle of its rows
    if (value)
        sqlite3_bind_double(stmt_, ++index_, *value);
    else
        sqlite3_bind_null(stmt_, ++index_);
    return *this;
}

Statement& Statement::BindNull()
{
    return Bind(std::optional<double>());
}

void Statement::Run()
{
    while (Step())
    {
    }
}

bool Statement::Step()
{
    if (!running_ && clock_)
        clock_->Start();
    running_ = true;
    const int status = sqlite3_step(stmt_);
    if (status == SQLITE_ROW)
        return true;
    const std::string error = status == SQLITE_DONE ? "" : StepError(db_, clock_);
    Reset();
    if (!error.empty())
        throw DatabaseError("results database: " + error);
    return false;
}

std::string Statement::Text(int column) const
{
    const auto* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::int64_t Statement::Int(int column) const
{
    return sqlite3_column_int64(stmt_, column);
}

std::optional<double> Statement::Real(int column) const
{
    if (IsNull(column))
        return std::nullopt;
    return sqlite3_column_double(stmt_, column);
}

bool Statement::IsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(const std::filesystem::path& file, Mode mode, int cacheKiB) : file_(file)
{
    // Before SQLite's first use in the process: without the allocation
    // statistics no allocation of SQLite's takes a global mutex. Refused
    // (and harmless) once SQLite is in use.
    static const int kConfigured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)kConfigured;
    if (std::filesystem::is_directory(file))
        throw DatabaseError("the results database " + file.string() +
                            " is a folder, not a database (move it away or name another results "
                            "folder)");
    const bool existed = std::filesystem::exists(file);
    if (mode == Mode::ReadOnly && !existed)
        throw DatabaseError("no results database " + file.string());
    if (existed)
        CheckHeader(file);
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY
                                              : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK)
    {
        const auto error = ErrorOf(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open the results database " + file.string() + ": " + error);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (cacheKiB > 0)
        Execute("PRAGMA cache_size=-" + std::to_string(cacheKiB));
    if (!existed)
        return;
    // quick_check reads every page and record; it stays fast on a station's
    // database where integrity_check would also compare every index.
    std::string verdict;
    try
    {
        auto& check = Prepare("PRAGMA quick_check(1)");
        while (check.Step())
            verdict = check.Text(0);
    }
    catch (const DatabaseError& e)
    {
        verdict = e.what();
    }
    if (verdict != "ok")
    {
        statements_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw DatabaseError("the results database " + file.string() +
                            " fails its integrity check (" + verdict +
                            "); it is left as it is (move it away or name another results "
                            "folder)");
    }
}

Database::~Database()
{
    constants_.clear();
    statements_.clear();
    sqlite3_close(db_);
}

void Database::LimitStatementTime(std::chrono::milliseconds limit)
{
    clock_.limit = limit;
    // Every 1000 virtual machine steps: a fraction of a millisecond.
    sqlite3_progress_handler(db_, limit.count() > 0 ? 1000 : 0,
                             limit.count() > 0 ? PastDeadline : nullptr, &clock_);
}

void Database::Execute(const std::string& sql)
{
    clock_.Start();
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    {
        const std::string text = StepError(db_, &clock_);
        sqlite3_free(error);
        throw DatabaseError("results database: " + text);
    }
}

Statement& Database::Prepare(const std::string& sql)
{
    auto& slot = statements_[sql];
    if (!slot)
        slot = std::make_unique<Statement>(db_, sql, &clock_);
    return *slot;
}

Statement& Database::PrepareConstant(const char* sql)
{
    auto& slot = constants_[sql];
    if (!slot)
        slot = &Prepare(sql);
    return *slot;
}

void Database::Checkpoint() noexcept
{
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::int64_t Database::LastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

} // namespace Tollmark::Varnock::Runtime
