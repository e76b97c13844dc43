// The commands of a results server: db migrate (of a server, or of a
// station's database), sync and yield.
#include "runtime/forward/ServerCommands.h"

#include "runtime/forward/Forward.h"
#include "runtime/forward/ReaderOptions.h"
#include "runtime/forward/ServerConnection.h"
#include "runtime/forward/ServerSchema.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/forward/Yield.h"
#include "runtime/results/Database.h"
#include "runtime/results/Schema.h"
#include "runtime/results/StepJournal.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Bad input found after parsing, a missing database and a failing server all end in this one
// status, so a script can tell failure from success but not one failure from another.
constexpr int kFailed = 2;

const char* const kServerHelp =
    "the results server: postgresql://[user@]host[:port]/database[?sslmode=...] (default: "
    "$VARNOCK_RESULTS_SERVER); a password comes from ~/.pgpass, PGPASSFILE or a service file";

// Throws instead of returning an empty URL, so callers can connect without checking. It has to be
// called inside the command's try block, which turns the exception into a message on stderr and
// status 2.
std::string RequiredServer(const std::string& option, const char* command)
{
    const auto url = ResultsServerUrl(option);
    if (url.empty())
        throw std::runtime_error(std::string("varnock-run ") + command +
                                 ": no results server (give --db-server URL or set "
                                 "VARNOCK_RESULTS_SERVER)");
    return url;
}

} // namespace

namespace
{

// Gives the schema version that SQLite keeps in the file header, which is 0 for a database that
// never had one set.
int StationVersion(Database& db)
{
    auto& query = db.Prepare("PRAGMA user_version");
    int version = 0;
    while (query.Step())
        version = static_cast<int>(query.Int(0));
    return version;
}

// A station's database brought up to this version, and the steps that
// killed runs left in their journals taken in: what the readers, which
// never write, ask for.
int MigrateStation(const std::filesystem::path& database)
{
    // Opening in ReadWrite mode creates a database that is not there, as the server report relies
    // on, so without this check a mistyped path would leave a new empty database and report
    // success.
    if (!std::filesystem::exists(database))
        throw std::runtime_error("no results database " + database.string());
    Database station(database, Database::Mode::ReadWrite);
    // Read before PrepareSchema, which brings the version up to date; afterwards the old number
    // for the "was" message would be gone.
    const int found = StationVersion(station);
    PrepareSchema(station);
    // Comes after PrepareSchema so that the journals' steps go into tables that already have the
    // current layout.
    RecoverJournals(station);
    if (found == kSchemaVersion)
        std::printf("results database %s: schema version %d, up to date\n", database.c_str(),
                    kSchemaVersion);
    else
        std::printf("results database %s: schema version %d (was %d)\n", database.c_str(),
                    kSchemaVersion, found);
    return 0;
}

} // namespace

// Takes one of two paths after parsing: with --db it works on a station's file and opens no server
// connection, otherwise it connects to the server and migrates that. Both print the version now in
// place and the one found.
int DbCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run db migrate: creates the results server's tables and indexes, or "
                 "brings them up to this varnock-run's version (the only command that changes "
                 "the server's schema; run it as the schema's owner). With --db, brings a "
                 "station's results database up to date in place and takes in the steps of "
                 "killed runs (readers never do either)."};
    // Exactly one subcommand must be given, so a bare `db` is a command line error and never
    // reaches the migration.
    app.require_subcommand(1);
    std::string server;
    std::filesystem::path database;
    auto* migrate = app.add_subcommand("migrate", "create or migrate the server schema");
    auto* serverOption = migrate->add_option("--db-server", server, kServerHelp);
    // The two targets exclude each other only as options: --db together with a server from the
    // environment is accepted, and --db wins below.
    migrate->add_option("--db", database, "a station's results database instead of a server")
        ->excludes(serverOption);
    // A value here means the command line has already settled the outcome, and it is the exit
    // status to return; an empty one means carry on.
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    try
    {
        if (!database.empty())
            return MigrateStation(database);
        ServerConnection connection(RequiredServer(server, "db migrate"),
                                    ServerConnection::Access::ReadWrite);
        // There is no RequireServerSchema before this call, unlike in sync and yield, because a
        // server without a schema is a normal starting point here. The result is the version found
        // before migrating, with 0 for none.
        const int found = MigrateServerSchema(connection);
        if (found == kServerSchemaVersion)
            std::printf("results server %s: schema version %d, up to date\n",
                        connection.ShownUrl().c_str(), kServerSchemaVersion);
        else
            std::printf("results server %s: schema version %d (was %s)\n",
                        connection.ShownUrl().c_str(), kServerSchemaVersion,
                        found == 0 ? "none" : std::to_string(found).c_str());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run db migrate: %s\n", e.what());
        return kFailed;
    }
}

// Brings the station's database up to date first and only then connects and forwards, so the
// journals' steps are in the database by the time ForwardStation reads it.
int SyncCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run sync: forwards to the results server whatever it lacks of every "
                 "run in the station's database (after an outage, or runs from before the "
                 "server). Safe at any time, also while runs are going: what the server has is "
                 "stored once."};
    std::filesystem::path database = "results/varnock.sqlite";
    std::string server;
    app.add_option("--db", database, "the station's results database")->capture_default_str();
    app.add_option("--db-server", server, kServerHelp);
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    try
    {
        // Settled before the database is opened, so a call without a server fails with the
        // station's file untouched.
        const auto url = RequiredServer(server, "sync");
        if (!std::filesystem::exists(database))
            throw std::runtime_error("no results database " + database.string());
        Database station(database, Database::Mode::ReadWrite);
        PrepareSchema(station);
        RecoverJournals(station);
        ServerConnection connection(url, ServerConnection::Access::ReadWrite);
        // Sync never creates or upgrades the server's tables; with any version but the expected
        // one it stops here, before a row is sent.
        RequireServerSchema(connection);
        const auto count = ForwardStation(station, connection);
        std::printf("sync: %lld run(s), %lld step(s), %lld result(s) forwarded to %s\n",
                    static_cast<long long>(count.runs), static_cast<long long>(count.steps),
                    static_cast<long long>(count.results), connection.ShownUrl().c_str());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run sync: %s\n", e.what());
        return kFailed;
    }
}

// Builds the whole report from one source, server or station, before printing, so a failure while
// reading leaves stdout empty and only stderr and the exit status tell of it.
int YieldCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run yield: first-pass and final yield of finished runs by lot, station "
                 "or procedure (a DUT's first run and its last), or per limit its pass rate and "
                 "worst margins; from a station's database or a results server, read-only."};
    std::filesystem::path database = "results/varnock.sqlite";
    std::string server, by = "lot";
    YieldFilter filter;
    bool csv = false, json = false;
    app.add_option("--by", by, "lot, station, procedure or limit")
        ->check(CLI::IsMember({"lot", "station", "procedure", "limit"}))
        ->capture_default_str();
    auto* dbOption =
        app.add_option("--db", database, "a station's results database")->capture_default_str();
    app.add_option("--db-server", server, kServerHelp)->excludes(dbOption);
    AddRunFilterOptions(app, filter);
    auto* csvFlag = app.add_flag("--csv", csv, "CSV");
    app.add_flag("--json", json, "JSON")->excludes(csvFlag);
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    // IsMember has already refused other words, so the last branch can only mean "lot".
    const auto kind = by == "station"     ? YieldBy::Station
                      : by == "procedure" ? YieldBy::Procedure
                      : by == "limit"     ? YieldBy::Limit
                                          : YieldBy::Lot;
    try
    {
        YieldReport report;
        // With neither the option nor the environment variable there is no server to look up, and
        // the empty string selects the station's database below.
        const auto url = server.empty() && !std::getenv("VARNOCK_RESULTS_SERVER")
                             ? std::string()
                             : ResultsServerUrl(server);
        // count() is the number of times --db was given, so its default value does not count. With
        // VARNOCK_RESULTS_SERVER set, plain `yield` reads the server, while `yield --db a.sqlite`
        // reads that file; with neither, results/varnock.sqlite is read.
        if (!url.empty() && dbOption->count() == 0)
        {
            ServerConnection connection(url, ServerConnection::Access::ReadOnly);
            RequireServerSchema(connection);
            report = YieldOf(connection, kind, filter);
        }
        else
        {
            Database station(database, Database::Mode::ReadOnly);
            RequireReadableSchema(station); // read-only: an earlier one is not migrated here
            report = YieldOf(station, kind, filter);
        }
        std::cout << (json ? YieldJson(report) : csv ? YieldCsv(report) : YieldText(report));
        std::cout.flush();
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run yield: %s\n", e.what());
        return kFailed;
    }
}

} // namespace Tollmark::Varnock::Runtime
