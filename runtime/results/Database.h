// A results database connection and its prepared statements.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace Tollmark::Varnock::Runtime
{

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// When the statement running on a connection must be done; the connection's
// progress handler interrupts it after that.
struct StatementClock
{
    std::chrono::milliseconds limit{0}; // zero: no limit
    std::chrono::steady_clock::time_point deadline{};
    void Start()
    {
        if (limit.count() > 0)
            deadline = std::chrono::steady_clock::now() + limit;
    }
};

// One prepared statement, kept by its Database and used again: Bind the
// values in order, then Step until it answers false.
class Statement
{
public:
    Statement(sqlite3* db, const std::string& sql, StatementClock* clock = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(const std::string& text);
    // Without a copy: `text` must stay as it is until the statement has run.
    Statement& BindBorrowed(const std::string& text);
    Statement& Bind(std::int64_t value);
    Statement& Bind(std::optional<double> value); // NULL when empty
    Statement& BindNull();
    // Runs a statement that returns no rows.
    void Run();
    // Next row; false at the end (the statement is then ready for new values).
    bool Step();
    // Leaves the rows not yet read (and the read they hold open).
    void Stop() { Reset(); }
    std::string Text(int column) const; // "" for NULL
    std::int64_t Int(int column) const;
    std::optional<double> Real(int column) const; // empty for NULL
    bool IsNull(int column) const;

private:
    void Reset();

    sqlite3* db_;
    StatementClock* clock_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
    bool running_ = false;
};

// The results database: a file that is SQLite and passes its integrity
// check, or a new one. A damaged file or one that is not SQLite is refused
// and left as it is.
class Database
{
public:
    enum class Mode
    {
        ReadWrite, // created when missing
        ReadOnly
    };
    // `cacheKiB`: the most of the file's pages this connection keeps in
    // memory, from the start (the integrity check reads every page);
    // 0 leaves SQLite's default of about 2 MB.
    Database(const std::filesystem::path& file, Mode mode, int cacheKiB = 0);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& File() const { return file_; }
    void Execute(const std::string& sql);
    // The statement for `sql`, prepared on first use and kept.
    Statement& Prepare(const std::string& sql);
    // The same for SQL text that stays where it is while the database is
    // open (a string literal, a constant): found by its address, without
    // building or comparing the text again (statements a step runs).
    Statement& PrepareConstant(const char* sql);
    std::int64_t LastInsertId() const;
    // Moves the write-ahead log into the database and empties it; errors are ignored.
    void Checkpoint() noexcept;
    sqlite3* Handle() const { return db_; }
    // From now on every statement (from its first step to its last row)
    // and every Execute must be done within `limit`, or it is interrupted
    // and throws a DatabaseError that says so; zero: no limit (the default).
    void LimitStatementTime(std::chrono::milliseconds limit);

private:
    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    StatementClock clock_;
    std::map<std::string, std::unique_ptr<Statement>> statements_;
    std::unordered_map<const char*, Statement*> constants_;
};

// Runs `write` inside BEGIN IMMEDIATE .. COMMIT; rolls back when it throws.
template <typename Write> void InTransaction(Database& db, Write&& write)
{
    // Prepared once: a run begins and commits a transaction at every step.
    db.PrepareConstant("BEGIN IMMEDIATE").Run();
    try
    {
        write();
        db.PrepareConstant("COMMIT").Run();
    }
    catch (...)
    {
        try
        {
            db.Execute("ROLLBACK");
        }
        catch (const DatabaseError&)
        {
            // The failed statement may have rolled back already.
        }
        throw;
    }
}

} // namespace Tollmark::Varnock::Runtime
