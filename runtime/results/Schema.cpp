// The tables of a station's results database, their check and their migration.
#include "runtime/results/Schema.h"

#include "runtime/results/Verdict.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Names and types go into the SQL text unquoted, so they must be plain identifiers that need no
// escaping.
struct Table
{
    const char* name;
    // Every column after `id`, with its type; columns a version added come last.
    std::vector<std::pair<const char*, const char*>> columns;
};

const std::vector<Table> kTables = {
    {"runs",
     {{"procedure", "TEXT"},
      {"file", "TEXT"},
      {"folder", "TEXT"},
      {"started", "TEXT"},
      {"finished", "TEXT"},
      {"exit_status", "INTEGER"},
      {"summary", "TEXT"},
      {"verdict", "TEXT"},
      {"station", "TEXT"},
      {"operator", "TEXT"},
      {"dut", "TEXT"},
      {"loop_units", "TEXT"},
      // version 4: the run's identity across stations, and what forwarding has sent
      {"run_uuid", "TEXT"},
      {"lot", "TEXT"},
      {"versions", "TEXT"},
      {"procedure_sha256", "TEXT"},
      {"run_folder", "TEXT"},         // relative to the results folder
      {"forwarded_steps", "INTEGER"}, // the step ordinals up to this are on the server
      {"forwarded_end", "INTEGER"}}}, // 1: the run's end and its loose results are too
    {"steps",
     {{"run_id", "INTEGER REFERENCES runs(id)"},
      {"step_index", "INTEGER"},
      {"description", "TEXT"},
      {"repetition", "INTEGER"},
      {"test_step_id", "INTEGER"},
      {"loop_number", "INTEGER"},
      {"loop_values", "TEXT"},
      {"block", "TEXT"},
      {"started", "TEXT"},
      {"finished", "TEXT"},
      {"outcome", "TEXT"},
      {"message", "TEXT"},
      {"function", "TEXT"},
      {"parameters", "TEXT"},
      {"reply", "TEXT"},
      {"verdict", "TEXT"},
      {"label", "TEXT"},
      {"ordinal", "INTEGER"}}}, // 1, 2, ... in the run, in the order the steps ended
    {"results",
     {{"run_id", "INTEGER REFERENCES runs(id)"},
      {"step_id", "INTEGER"},
      {"time", "TEXT"},
      {"repetition", "INTEGER"},
      {"test_step_id", "INTEGER"},
      {"loop_number", "INTEGER"},
      {"loop_values", "TEXT"},
      {"block", "TEXT"},
      {"result_tag", "TEXT"},
      {"kind", "TEXT"},
      {"name", "TEXT"},
      {"unit", "TEXT"},
      {"value", "TEXT"},
      {"number", "REAL"},
      {"low_limit", "REAL"},
      {"high_limit", "REAL"},
      {"verdict", "TEXT"},
      {"reason", "TEXT"}}},
    {"traces",
     {{"run_id", "INTEGER REFERENCES runs(id)"},
      {"step_id", "INTEGER"},
      {"time", "TEXT"},
      {"name", "TEXT"},
      {"file", "TEXT"},
      {"content", "TEXT"}}},
};

const char* const kIndexes = R"sql(
CREATE INDEX IF NOT EXISTS steps_run ON steps(run_id, step_index);
CREATE INDEX IF NOT EXISTS results_run ON results(run_id, step_id);
CREATE INDEX IF NOT EXISTS results_name ON results(name);
CREATE INDEX IF NOT EXISTS traces_run ON traces(run_id, step_id);
CREATE INDEX IF NOT EXISTS steps_ordinal ON steps(run_id, ordinal);
CREATE UNIQUE INDEX IF NOT EXISTS runs_uuid ON runs(run_uuid);
)sql";

// SQLite reports 0 for a database that never had a version set, so a new file differs from
// kSchemaVersion and takes the same path as an old one.
int UserVersion(Database& db)
{
    auto& query = db.Prepare("PRAGMA user_version");
    int version = 0;
    while (query.Step())
        version = static_cast<int>(query.Int(0));
    return version;
}

std::set<std::string> ColumnsOf(Database& db, const std::string& table)
{
    auto& query = db.Prepare("SELECT name FROM pragma_table_info(?)");
    query.Bind(table);
    std::set<std::string> names;
    while (query.Step())
        names.insert(query.Text(0));
    return names;
}

// number(value) for the rows an earlier version kept as text only.
void NumberOf(sqlite3_context* context, int, sqlite3_value** arguments)
{
    // SQL NULL arrives as a null pointer, which must not reach ParseNumber; it gives NULL again,
    // as does text that holds no number.
    const auto* text = sqlite3_value_text(arguments[0]);
    const auto number =
        text ? ParseNumber(reinterpret_cast<const char*>(text)) : std::optional<double>();
    if (number)
        sqlite3_result_double(context, *number);
    else
        sqlite3_result_null(context);
}

// Refuses a database whose tables are not what this runtime reads and
// writes, before anything reads one of them: each table of kTables must be a
// table (a view could be anything, a query that never ends included) and
// hold `id` and the columns of kTables. A database of an earlier version
// (`complete` false) may lack tables and columns: the migration adds them.
void CheckShape(Database& db, bool complete)
{
    std::vector<std::string> faults;
    for (const auto& table : kTables)
    {
        auto& kind = db.Prepare("SELECT type FROM sqlite_master WHERE name = ? COLLATE NOCASE");
        kind.Bind(std::string(table.name));
        std::string type;
        while (kind.Step())
            type = kind.Text(0);
        if (type.empty())
        {
            if (complete)
                faults.push_back("it has no table '" + std::string(table.name) + "'");
            continue;
        }
        if (type != "table")
        {
            faults.push_back("'" + std::string(table.name) + "' is a " + type + ", not a table");
            continue;
        }
        const auto existing = ColumnsOf(db, table.name);
        std::string missing;
        if (!existing.count("id"))
            missing = "id";
        if (complete)
            for (const auto& column : table.columns)
                if (!existing.count(column.first))
                    missing += (missing.empty() ? "" : ", ") + std::string(column.first);
        if (!missing.empty())
            faults.push_back("table '" + std::string(table.name) + "' lacks the column(s) " +
                             missing);
    }
    if (faults.empty())
        return;
    std::string text;
    for (const auto& fault : faults)
        text += (text.empty() ? "" : "; ") + fault;
    throw DatabaseError("the results database " + db.File().string() +
                        " is not laid out as its schema version " +
                        std::to_string(UserVersion(db)) + " says: " + text +
                        "; it is left as it is (move it away or name another results folder)");
}

// The columns version 4 added, for the runs and steps of an earlier version.
void FillVersion4(Database& db)
{
    db.Execute("UPDATE steps SET ordinal = o.n FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY "
               "run_id ORDER BY id) AS n FROM steps) AS o WHERE steps.id = o.id AND "
               "steps.ordinal IS NULL");
    std::vector<std::pair<std::int64_t, std::string>> runs;
    auto& query = db.Prepare("SELECT id, folder FROM runs WHERE run_uuid IS NULL");
    while (query.Step())
        runs.emplace_back(query.Int(0), query.Text(1));
    for (const auto& [id, folder] : runs)
        db.Prepare("UPDATE runs SET run_uuid = ?, run_folder = ?, forwarded_steps = 0, "
                   "forwarded_end = 0 WHERE id = ?")
            .Bind(NewRunUuid())
            .Bind(std::filesystem::path(folder).filename().string())
            .Bind(id)
            .Run();
}

} // namespace

std::string NewRunUuid()
{
    // Version 4 (random) UUIDs: stations need no coordination to make them
    // unique. Drawn afresh each time (no generator state that a fork would copy).
    std::random_device device;
    const auto draw = [&device] { return std::uint64_t{device()} << 32 | std::uint64_t{device()}; };
    std::uint64_t high = draw(), low = draw();
    high = (high & ~std::uint64_t{0xf000}) | 0x4000;
    low = (low & ~(std::uint64_t{0xc} << 60)) | (std::uint64_t{0x8} << 60);
    char text[40];
    std::snprintf(text, sizeof text, "%08llx-%04llx-%04llx-%04llx-%012llx",
                  static_cast<unsigned long long>(high >> 32),
                  static_cast<unsigned long long>((high >> 16) & 0xffff),
                  static_cast<unsigned long long>(high & 0xffff),
                  static_cast<unsigned long long>(low >> 48),
                  static_cast<unsigned long long>(low & 0xffffffffffffULL));
    return text;
}

void RequireReadableSchema(Database& db)
{
    const int version = UserVersion(db);
    if (version > kSchemaVersion)
        throw DatabaseError("the results database " + db.File().string() +
                            " was written by a newer varnock-run (schema " +
                            std::to_string(version) + ")");
    if (version < kSchemaVersion)
        throw DatabaseError("the results database " + db.File().string() + " has schema version " +
                            std::to_string(version) + "; this varnock-run reads version " +
                            std::to_string(kSchemaVersion) +
                            " and a reader never migrates one: `varnock-run db "
                            "migrate --db " +
                            db.File().string() +
                            "` (or the station's next run) brings it up to date in place");
    CheckShape(db, true);
}

void PrepareSchema(Database& db)
{
    // WAL lets readers and other runs go on while one run commits a step.
    // With synchronous=NORMAL a committed step survives a crash or kill of
    // any process; only a power cut may lose the last steps.
    db.Execute("PRAGMA journal_mode=WAL");
    db.Execute("PRAGMA synchronous=NORMAL");
    // Checkpoints are the only syncs; one every 10000 pages (about 40 MB of
    // log) instead of SQLite's 1000 keeps them out of a light step's cost.
    db.Execute("PRAGMA wal_autocheckpoint=10000");
    if (UserVersion(db) == kSchemaVersion)
    {
        CheckShape(db, true);
        return;
    }
    CheckShape(db, false);
    InTransaction(db,
                  [&db]
                  {
                      const int version = UserVersion(db); // another run may have migrated it
                      if (version == kSchemaVersion)
                          return;
                      if (version > kSchemaVersion)
                          throw DatabaseError("the results database " + db.File().string() +
                                              " was written by a newer varnock-run (schema " +
                                              std::to_string(version) + ")");
                      for (const auto& table : kTables)
                      {
                          const auto existing = ColumnsOf(db, table.name);
                          if (existing.empty())
                          {
                              std::string sql = std::string("CREATE TABLE ") + table.name +
                                                "(id INTEGER PRIMARY KEY";
                              for (const auto& [name, type] : table.columns)
                                  sql += std::string(", ") + name + " " + type;
                              db.Execute(sql + ")");
                              continue;
                          }
                          for (const auto& [name, type] : table.columns)
                              if (!existing.count(name))
                                  db.Execute(std::string("ALTER TABLE ") + table.name +
                                             " ADD COLUMN " + name + " " + type);
                      }
                      sqlite3_create_function(db.Handle(), "varnock_number", 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, NumberOf,
                                              nullptr, nullptr);
                      db.Execute("UPDATE results SET number = varnock_number(value) "
                                 "WHERE number IS NULL AND value IS NOT NULL");
                      // "Analyzer.SetOutputLoss (Frequency=1000)" → "SetOutputLoss"
                      db.Execute("UPDATE steps SET function = substr(description, "
                                 "instr(description, '.') + 1, CASE WHEN instr(description, ' (') "
                                 "> 0 THEN instr(description, ' (') - instr(description, '.') - 1 "
                                 "ELSE length(description) END) WHERE function IS NULL");
                      FillVersion4(db);
                      db.Execute(kIndexes);
                      db.Execute("PRAGMA user_version=" + std::to_string(kSchemaVersion));
                      CheckShape(db, true);
                  });
}

} // namespace Tollmark::Varnock::Runtime
