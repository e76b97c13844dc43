// Forwarding a station's runs to a results server (a real, throwaway one):
// the station's version-4 schema, the server's, exactly-once batches, the
// watermark, outages, UTC stamps and yield answers that are the same from
// the station's database and from the server.
#include "runtime/forward/Forward.h"
#include "runtime/forward/RunForwarder.h"
#include "runtime/forward/ServerArchive.h"
#include "runtime/forward/ServerConnection.h"
#include "runtime/forward/ServerSchema.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/forward/StationFile.h"
#include "runtime/forward/Yield.h"
#include "runtime/results/Database.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunArchive.h"
#include "runtime/results/Schema.h"
#include "runtime/results/Sha256.h"
#include "tests/results/ResultsFolderTest.h"
#include "tests/support/pgserver/PgServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

using namespace Tollmark::Varnock::Runtime;
using Tollmark::Varnock::Testing::PgServer;

namespace
{

PgServer& Server()
{
    return PgServer::Shared();
}

class ForwardTest : public ResultsFolderTest
{
protected:
    void SetUp() override
    {
        ResultsFolderTest::SetUp();
        url_ = Server().CreateDatabase();
    }

    std::string Migrated()
    {
        ServerConnection server(url_, ServerConnection::Access::ReadWrite);
        MigrateServerSchema(server);
        return url_;
    }

    // A run of `steps` steps with one limited result each: the values 1, 2, ...
    // (the first fails its low limit of 2), or 2, 3, ... when it is to pass.
    std::int64_t Run(int steps, const RunInfo& info = {}, bool pass = false)
    {
        Limit gain;
        gain.result = "Gain";
        gain.min = 2;
        gain.max = 100;
        gain.unit = "dB";
        ResultsStore store(root_, "p", "p.yaml", info, {gain});
        for (int i = 1; i <= steps; ++i)
            Step(store, pass ? i + 1 : i);
        store.Finish(0, "");
        return store.RunId();
    }

    static void Step(ResultsStore& store, int i)
    {
        store.StepStarted({i, "Analyzer.Measure", "Measure", "{}", {1, 1, 0, "", "A"}, ""});
        store.AddResult({{1, 1, 0, "", "A"}, "TAG", "result", "Gain", "dB", std::to_string(i)});
        store.StepFinished(StepOutcome::Passed, "");
    }

    std::vector<std::string> OnServer(const std::string& sql) { return Server().Query(url_, sql); }

    std::string url_;
};

TEST_F(ForwardTest, TheFixtureGivesEachTestItsOwnDatabaseOnAServerThatStopsAndStarts)
{
    const auto other = Server().CreateDatabase();
    Server().Execute(url_, "CREATE TABLE mine(x INTEGER)");
    EXPECT_EQ(Server().Query(other, "SELECT count(*) FROM pg_tables WHERE tablename = 'mine'"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Server().Query(url_, "SHOW listen_addresses"), std::vector<std::string>{""})
        << "a Unix socket only";
    EXPECT_EQ(Server().Query(url_, "SHOW fsync"), std::vector<std::string>{"off"});
    Server().Stop();
    EXPECT_THROW(Server().Query(url_, "SELECT 1"), std::runtime_error);
    Server().Start();
    EXPECT_EQ(Server().Query(url_, "SELECT 1"), std::vector<std::string>{"1"});
}

TEST(ServerUrl, APasswordIsNeverShown)
{
    const struct
    {
        const char* url;
        const char* shown;
    } cases[] = {
        {"postgresql://ada:s3cr%40t@db.floor:5432/results",
         "postgresql://ada:***@db.floor:5432/results"},
        {"postgresql://ada@db.floor/results", "postgresql://ada@db.floor/results"},
        {"postgresql://db.floor/results?password=hunter2&sslmode=require",
         "postgresql://db.floor/results?password=***&sslmode=require"},
        {"postgresql://ada:pw@/results?host=/run/pg", "postgresql://ada:***@/results?host=/run/pg"},
        {"postgresql:///results?host=/tmp/x", "postgresql:///results?host=/tmp/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

TEST_F(ForwardTest, AStationFileNamesTheStationAndItsServerAndNothingElse)
{
    std::filesystem::create_directories(root_);
    const struct
    {
        const char* text;
        const char* station;
        const char* server;
        const char* error; // part of the message; nullptr: read
    } cases[] = {
        {"station: bench-7\nresults-server: postgresql://db/v\n", "bench-7", "postgresql://db/v",
         nullptr},
        {"", "", "", nullptr},
        {"station: bench-7\nserver: x\n", "", "", "unknown setting \"server\""},
        {"station: [a, b]\n", "", "", "\"station\" is not a single value"},
        {"- bench-7\n", "", "", "not a map"},
        {"station: [unclosed\n", "", "", "station file"},
    };
    for (const auto& c : cases)
    {
        const auto file = root_ / "station.yaml";
        std::ofstream(file, std::ios::trunc) << c.text;
        try
        {
            const auto station = ReadStationFile(file);
            EXPECT_EQ(c.error, nullptr) << c.text;
            EXPECT_EQ(station.station, c.station);
            EXPECT_EQ(station.resultsServer, c.server);
        }
        catch (const std::runtime_error& e)
        {
            ASSERT_NE(c.error, nullptr) << c.text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(ForwardTest, TheServerSchemaIsMadeOnlyByMigrateAndANewerOneIsRefused)
{
    ServerConnection server(url_, ServerConnection::Access::ReadWrite);
    try
    {
        RequireServerSchema(server);
        FAIL() << "no schema yet";
    }
    catch (const ServerError& e)
    {
        EXPECT_NE(std::string(e.what()).find("varnock-run db migrate"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(MigrateServerSchema(server), 0);
    EXPECT_EQ(MigrateServerSchema(server), kServerSchemaVersion) << "a second time changes nothing";
    RequireServerSchema(server);
    EXPECT_EQ(OnServer("SELECT data_type FROM information_schema.columns WHERE table_name = "
                       "'results' AND column_name IN ('number', 'low_limit', 'time') ORDER BY "
                       "column_name"),
              (std::vector<std::string>{"double precision", "double precision",
                                        "timestamp with time zone"}));
    EXPECT_EQ(OnServer("SELECT is_identity FROM information_schema.columns WHERE table_name = "
                       "'steps' AND column_name = 'id'"),
              std::vector<std::string>{"YES"});
    Server().Execute(url_, "UPDATE varnock_schema SET version = 99");
    EXPECT_THROW(RequireServerSchema(server), ServerError);
    EXPECT_THROW(MigrateServerSchema(server), ServerError);
}

TEST_F(ForwardTest, CredentialsComeFromAPasswordFileAndAWrongOneIsAClearLineWithoutIt)
{
    Server().Execute(url_, "CREATE ROLE varnock_password LOGIN PASSWORD 'right-one'");
    const auto database =
        url_.substr(url_.find(":///") + 4, url_.find('?') - url_.find(":///") - 4);
    const auto socket = Server().SocketFolder().string();
    const auto roleUrl = "postgresql://varnock_password@/" + database + "?host=" + socket;
    std::filesystem::create_directories(root_);
    const auto passFile = root_ / "pgpass";
    std::ofstream(passFile) << socket << ":5432:" << database << ":varnock_password:right-one\n";
    std::filesystem::permissions(passFile, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", passFile.c_str(), 1);
    EXPECT_NO_THROW(ServerConnection(roleUrl, ServerConnection::Access::ReadOnly));
    ::unsetenv("PGPASSFILE");
    const auto wrong = "postgresql://varnock_password:wrong-one@/" + database + "?host=" + socket;
    try
    {
        ServerConnection connection(wrong, ServerConnection::Access::ReadOnly);
        FAIL() << "a wrong password connects";
    }
    catch (const ServerError& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
        EXPECT_NE(text.find("varnock_password:***@"), std::string::npos) << text;
        EXPECT_EQ(text.find("wrong-one"), std::string::npos) << text;
    }
    Server().Execute(url_, "DROP ROLE varnock_password");
}

// The roles of the runtime guide: a station may add rows, a reader only read.
TEST_F(ForwardTest, AStationRoleForwardsAndAReadOnlyRoleReads)
{
    Migrated();
    for (const auto* sql : {"CREATE ROLE varnock_station LOGIN", "CREATE ROLE varnock_reader LOGIN",
                            "GRANT SELECT ON varnock_schema TO varnock_station",
                            "GRANT SELECT, INSERT, UPDATE ON runs TO varnock_station",
                            "GRANT SELECT, INSERT ON steps, results, traces TO varnock_station",
                            "GRANT SELECT ON ALL TABLES IN SCHEMA public TO varnock_reader"})
        Server().Execute(url_, sql);
    const auto as = [this](const std::string& role)
    { return url_.substr(0, url_.find("&user=")) + "&user=" + role; };
    Run(3, {"bench-1", "ada", "PA-1", "", "L1", ""}, true);
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    {
        ServerConnection forwarder(as("varnock_station"), ServerConnection::Access::ReadWrite);
        RequireServerSchema(forwarder);
        EXPECT_EQ(ForwardStation(station, forwarder).steps, 3);
    }
    ServerConnection reader(as("varnock_reader"), ServerConnection::Access::ReadWrite);
    RequireServerSchema(reader);
    EXPECT_EQ(YieldCsv(YieldOf(reader, YieldBy::Lot, {})),
              YieldCsv(YieldOf(station, YieldBy::Lot, {})));
    EXPECT_THROW(reader.Execute("DELETE FROM runs"), ServerError);
    EXPECT_THROW(reader.Execute("CREATE TABLE elsewhere(x INTEGER)"), ServerError);
}

TEST_F(ForwardTest, AReaderConnectionCannotWrite)
{
    Migrated();
    ServerConnection reader(url_, ServerConnection::Access::ReadOnly);
    EXPECT_THROW(reader.Execute("DELETE FROM runs"), ServerError);
    EXPECT_THROW(reader.Execute("CREATE TABLE x(y INTEGER)"), ServerError);
}

// A version-3 database: the runs, steps and results as the runtime wrote
// them before runs had an identity.
const char* const kVersion3 = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE runs(id INTEGER PRIMARY KEY, procedure TEXT, file TEXT, folder TEXT, started TEXT,
  finished TEXT, exit_status INTEGER, summary TEXT, verdict TEXT, station TEXT, operator TEXT,
  dut TEXT, loop_units TEXT);
CREATE TABLE steps(id INTEGER PRIMARY KEY, run_id INTEGER, step_index INTEGER, description TEXT,
  repetition INTEGER, test_step_id INTEGER, loop_number INTEGER, loop_values TEXT, block TEXT,
  started TEXT, finished TEXT, outcome TEXT, message TEXT, function TEXT, parameters TEXT,
  reply TEXT, verdict TEXT);
CREATE TABLE results(id INTEGER PRIMARY KEY, run_id INTEGER, step_id INTEGER, time TEXT,
  repetition INTEGER, test_step_id INTEGER, loop_number INTEGER, loop_values TEXT, block TEXT,
  result_tag TEXT, kind TEXT, name TEXT, unit TEXT, value TEXT, number REAL, low_limit REAL,
  high_limit REAL, verdict TEXT, reason TEXT);
CREATE TABLE traces(id INTEGER PRIMARY KEY, run_id INTEGER, step_id INTEGER, time TEXT,
  name TEXT, file TEXT, content TEXT);
INSERT INTO runs VALUES(1, 'old', '/p/old.yaml', '/r/results/old-20261201-100000',
  '2026-03-29T01:59:59.500', '2026-03-29T03:00:00.500', 0, 'done', 'pass', 'bench-1', 'ada',
  'PA-1', '');
INSERT INTO runs VALUES(2, 'old', '/p/old.yaml', '/r/results/old-20261201-110000',
  '2026-12-01T11:00:00.000', '2026-12-01T11:00:01.000', 1, 'done', 'fail', 'bench-1', 'ada',
  'PA-2', '');
INSERT INTO steps VALUES(1, 1, 1, 'A.Init', 1, 1, 0, '', 'A', '2026-03-29T01:59:59.500',
  '2026-03-29T03:00:00.000', 'passed', '', 'Init', '{}', '{}', 'pass');
INSERT INTO steps VALUES(2, 2, 1, 'A.Init', 1, 1, 0, '', 'A', 't', 't', 'passed', '', 'Init',
  '{}', '{}', 'pass');
INSERT INTO steps VALUES(3, 1, 2, 'A.Measure', 1, 2, 0, '', 'A', 't', 't', 'passed', '',
  'Measure', '{}', '{}', 'pass');
INSERT INTO results VALUES(1, 1, 3, 't', 1, 2, 0, '', 'A', 'T', 'result', 'Gain', 'dB', '12',
  12, 10, 20, 'pass', '');
PRAGMA user_version=3;
)sql";

TEST_F(ForwardTest, AVersion3DatabaseIsMigratedInPlaceAndForwardedWhole)
{
    std::filesystem::create_directories(root_);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((root_ / "varnock.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, kVersion3, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // Central European time: the clocks skip from 02:00 to 03:00 on 2026-03-29.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    PrepareSchema(station);
    EXPECT_EQ(Query("PRAGMA user_version"), std::vector<std::string>{"4"});
    EXPECT_EQ(
        Query("SELECT id, run_folder, forwarded_steps, length(run_uuid) FROM runs"),
        (std::vector<std::string>{"1|old-20261201-100000|0|36", "2|old-20261201-110000|0|36"}));
    EXPECT_EQ(Query("SELECT run_id, step_index, ordinal FROM steps ORDER BY id"),
              (std::vector<std::string>{"1|1|1", "2|1|1", "1|2|2"}));
    EXPECT_EQ(Query("SELECT name, number, low_limit FROM results"),
              std::vector<std::string>{"Gain|12.0|10.0"});

    ServerConnection server(Migrated(), ServerConnection::Access::ReadWrite);
    const auto count = ForwardStation(station, server);
    EXPECT_EQ(count.runs, 2);
    EXPECT_EQ(count.steps, 3);
    // Local stamps of an earlier version arrive as instants: one second across the change.
    EXPECT_EQ(OnServer("SELECT EXTRACT(EPOCH FROM finished - started), started FROM runs WHERE "
                       "procedure = 'old' ORDER BY started"),
              (std::vector<std::string>{"1.000000|2026-03-29 00:59:59.5+00",
                                        "1.000000|2026-12-01 10:00:00+00"}));
    EXPECT_EQ(OnServer("SELECT count(*), count(started) FROM steps"),
              std::vector<std::string>{"3|1"})
        << "what is no timestamp arrives as NULL";
    EXPECT_EQ(ForwardStation(station, server).runs, 0) << "nothing left to forward";
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ForwardTest, StampsAreUtcWithTheirOffsetAcrossAChangeToSummerTime)
{
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    const auto now = TimestampNow();
    EXPECT_EQ(now.size(), 29u) << now;
    EXPECT_EQ(now.substr(23), "+00:00") << now;
    const struct
    {
        const char* from;
        const char* to;
        double seconds;
    } cases[] = {
        {"2026-03-29T00:59:59.000+00:00", "2026-03-29T01:00:01.000+00:00", 2},
        {"2026-03-29T01:59:59.000", "2026-03-29T01:00:00.000+00:00", 1},
        {"2026-03-29T03:00:00.000+02:00", "2026-03-29T01:00:00.500Z", 0.5},
        {"2026-10-25T00:30:00.000+00:00", "2026-10-25T01:30:00.000+00:00", 3600},
    };
    for (const auto& c : cases)
    {
        const auto seconds = SecondsBetween(c.from, c.to);
        ASSERT_TRUE(seconds) << c.from;
        EXPECT_NEAR(*seconds, c.seconds, 1e-6) << c.from << " to " << c.to;
    }
    EXPECT_EQ(ServerStamp("2026-03-29T01:59:59.000"), "2026-03-29T01:59:59.000+01:00");
    EXPECT_EQ(ServerStamp("2026-03-29T03:00:00.000"), "2026-03-29T03:00:00.000+02:00");
    EXPECT_EQ(ServerStamp("2026-03-29T03:00:00.000+00:00"), "2026-03-29T03:00:00.000+00:00");
    EXPECT_EQ(ServerStamp("t0"), std::nullopt);
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(ForwardTest, ARunRecordsItsIdentityLotVersionsAndProcedureDigest)
{
    std::filesystem::create_directories(root_);
    const auto procedure = root_ / "p.yaml";
    std::ofstream(procedure) << "procedure: p\n";
    {
        ResultsStore store(root_, "p", procedure, {"bench-9", "ada", "PA-1", "", "LOT-7", "v9"});
        Step(store, 1);
        Step(store, 2);
        store.Finish(0, "");
    }
    const auto rows = Query("SELECT lot, versions, procedure_sha256, run_folder = "
                            "substr(folder, length(folder) - length(run_folder) + 1), "
                            "substr(run_folder, 1, 2), length(run_uuid) FROM runs");
    EXPECT_EQ(rows,
              std::vector<std::string>{"LOT-7|v9|" + Sha256Hex("procedure: p\n") + "|1|p-|36"});
    EXPECT_EQ(Query("SELECT ordinal FROM steps ORDER BY id"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(std::string(1000, 'a')),
              "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST_F(ForwardTest, EveryBatchSentTwiceIsStoredOnce)
{
    const auto runId = Run(7);
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    ServerConnection server(Migrated(), ServerConnection::Access::ReadWrite);
    for (int round = 0; round < 2; ++round)
    {
        // Batches of two steps, each sent, then the watermark put back and sent again.
        station.Execute("UPDATE runs SET forwarded_steps = 0, forwarded_end = 0");
        for (;;)
        {
            const auto before = Query("SELECT forwarded_steps FROM runs");
            ForwardRun(station, server, runId, 2);
            station.Prepare("UPDATE runs SET forwarded_steps = ?, forwarded_end = 0")
                .Bind(std::stoll(before[0]))
                .Run();
            ForwardRun(station, server, runId, 2);
            if (Query("SELECT forwarded_end FROM runs") == std::vector<std::string>{"1"})
                break;
        }
    }
    EXPECT_EQ(OnServer("SELECT count(*), count(DISTINCT ordinal) FROM steps"),
              std::vector<std::string>{"7|7"});
    EXPECT_EQ(OnServer("SELECT count(*) FROM results"), Query("SELECT count(*) FROM results"));
    EXPECT_EQ(OnServer("SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
    EXPECT_EQ(OnServer("SELECT string_agg(value, ',' ORDER BY step_ordinal) FROM results"),
              std::vector<std::string>{"1,2,3,4,5,6,7"});
}

TEST_F(ForwardTest, TheWatermarkKeepsWhatAFailedOrPartialForwardLeft)
{
    Batching batching;
    batching.delay = std::chrono::milliseconds(1);
    ResultsStore store(root_, "p", "p.yaml", {}, {}, batching);
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    ServerConnection server(Migrated(), ServerConnection::Access::ReadWrite);
    for (int i = 1; i <= 3; ++i)
        Step(store, i);
    for (int tries = 0; Query("SELECT count(*) FROM steps") != std::vector<std::string>{"3"};
         ++tries)
    {
        ASSERT_LT(tries, 2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ForwardRun(station, server, store.RunId());
    EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
              std::vector<std::string>{"3|0"})
        << "the run goes on";
    // A server that fails in the middle of a batch keeps none of it.
    Step(store, 4);
    Step(store, 5);
    store.Finish(0, "");
    Server().Execute(url_, "ALTER TABLE results RENAME TO results_away");
    EXPECT_THROW(ForwardRun(station, server, store.RunId()), ServerError);
    EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
              std::vector<std::string>{"3|0"});
    EXPECT_EQ(OnServer("SELECT count(*) FROM steps"), std::vector<std::string>{"3"});
    Server().Execute(url_, "ALTER TABLE results_away RENAME TO results");
    // A connection the server drops: a clear line, the watermark as it was.
    ServerConnection again(url_, ServerConnection::Access::ReadWrite);
    Server().Execute(url_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                           "application_name = 'varnock-run'");
    EXPECT_THROW(ForwardRun(station, again, store.RunId()), ServerError);
    EXPECT_EQ(Query("SELECT forwarded_steps FROM runs"), std::vector<std::string>{"3"});
    ServerConnection third(url_, ServerConnection::Access::ReadWrite);
    ForwardStation(station, third);
    EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
              std::vector<std::string>{"5|1"});
    EXPECT_EQ(OnServer("SELECT count(*), max(ordinal) FROM steps"),
              std::vector<std::string>{"5|5"});
    EXPECT_EQ(OnServer("SELECT count(*) FROM results"), std::vector<std::string>{"5"});
}

// A batch that fails on the server's side, after earlier batches went in:
// the COPY cut by a connection the server ends in its middle, and a server
// whose disk is full (a trigger answers as PostgreSQL does then, SQLSTATE
// 53100). Either is a clear line, the batch is kept whole or not at all,
// the watermark is what the server holds, and the next forward sends the
// rest exactly once.
TEST_F(ForwardTest, ACutCopyOrAFullDiskLosesNothingAndTheRestGoesOnceLater)
{
    constexpr int kSteps = 3000, kResultsPerStep = 20, kStepsPerBatch = 1000;
    const struct
    {
        const char* what;
        const char* setUp;  // on the server, before the forward
        bool cutCopy;       // a second connection ends the first COPY after a batch
        const char* reason; // in the error's text
        const char* tearDown;
    } cases[] = {
        {"a COPY cut in its middle", "", true, "", ""},
        {"a full disk",
         "CREATE FUNCTION full_disk() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT "
         "count(*) FROM steps) > 1000 THEN RAISE EXCEPTION 'could not extend file "
         "\"base/16384/16399\": No space left on device' USING ERRCODE = 'disk_full'; END IF; "
         "RETURN NULL; END $$; CREATE TRIGGER full_disk BEFORE INSERT ON results FOR EACH "
         "STATEMENT EXECUTE FUNCTION full_disk()",
         false, "No space left on device", "DROP TRIGGER full_disk ON results"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root_);
        url_ = Server().CreateDatabase();
        Migrated();
        std::int64_t runId = 0;
        {
            ResultsStore store(root_, "p", "p.yaml");
            for (int i = 1; i <= kSteps; ++i)
            {
                store.StepStarted({i, "Analyzer.Measure", "Measure", "{}", {1, 1, 0, "", "A"}, ""});
                for (int r = 0; r < kResultsPerStep; ++r)
                    store.AddResult({{1, 1, 0, "", "A"},
                                     "TAG",
                                     "result",
                                     "Result " + std::to_string(r),
                                     "dB",
                                     std::to_string(i) + "." + std::string(40, '7')});
                store.StepFinished(StepOutcome::Passed, "");
            }
            store.Finish(0, "");
            runId = store.RunId();
        }
        if (*c.setUp)
            Server().Execute(url_, c.setUp);
        std::atomic<bool> cut{false}, done{false};
        std::thread cutter;
        if (c.cutCopy)
            cutter = std::thread(
                [&]
                {
                    while (!done && !cut)
                        cut = OnServer("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                       "WHERE application_name = 'varnock-run' AND query LIKE "
                                       "'COPY results_in%' AND (SELECT count(*) FROM steps) > 0") ==
                              std::vector<std::string>{"t"};
                });
        Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
        std::string error;
        try
        {
            ServerConnection server(url_, ServerConnection::Access::ReadWrite);
            ForwardRun(station, server, runId, kStepsPerBatch);
        }
        catch (const ServerError& e)
        {
            error = e.what();
        }
        done = true;
        if (cutter.joinable())
            cutter.join();
        ASSERT_FALSE(error.empty()) << "the forward failed";
        EXPECT_EQ(error.rfind("results server " + MaskedUrl(url_) + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        const auto onServer = OnServer("SELECT count(*) FROM steps");
        EXPECT_EQ(Query("SELECT forwarded_steps FROM runs"), onServer)
            << "the watermark is what the server holds";
        EXPECT_NE(onServer, std::vector<std::string>{"0"}) << "a batch went in before";
        EXPECT_NE(onServer, std::vector<std::string>{std::to_string(kSteps)});
        EXPECT_EQ(
            OnServer("SELECT count(*) FROM results"),
            std::vector<std::string>{std::to_string(std::stoi(onServer.at(0)) * kResultsPerStep)})
            << "no batch in part";
        if (*c.tearDown)
            Server().Execute(url_, c.tearDown);
        ServerConnection server(url_, ServerConnection::Access::ReadWrite);
        ForwardStation(station, server);
        EXPECT_EQ(OnServer("SELECT count(*), count(DISTINCT ordinal) FROM steps"),
                  std::vector<std::string>{std::to_string(kSteps) + "|" + std::to_string(kSteps)});
        EXPECT_EQ(
            OnServer("SELECT count(*), count(DISTINCT (step_ordinal, position)) FROM results"),
            std::vector<std::string>{std::to_string(kSteps * kResultsPerStep) + "|" +
                                     std::to_string(kSteps * kResultsPerStep)});
        EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
                  std::vector<std::string>{std::to_string(kSteps) + "|1"});
    }
}

TEST_F(ForwardTest, AnOutageWarnsOnceAndTheRunLosesNothing)
{
    Migrated();
    std::mutex mutex;
    std::vector<std::string> warnings;
    const auto warn = [&](const std::string& line)
    {
        std::lock_guard lock(mutex);
        warnings.push_back(line);
    };
    Batching batching;
    batching.delay = std::chrono::milliseconds(1);
    {
        ResultsStore store(root_, "p", "p.yaml", {}, {}, batching);
        // A server that does not exist: same socket folder, another database and a password.
        const auto down = "postgresql://varnock_password:hunter2@/nowhere?host=" +
                          Server().SocketFolder().string();
        RunForwarder forwarder(store.DatabasePath(), store.RunId(), down, warn);
        store.OnCommitted([&forwarder] { forwarder.Committed(); });
        for (int i = 1; i <= 20; ++i)
        {
            Step(store, i);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        store.Finish(0, "");
        forwarder.Finish();
        store.OnCommitted(nullptr);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("results server postgresql://varnock_password:***@/nowhere"),
              std::string::npos)
        << warnings[0];
    EXPECT_EQ(warnings[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(Query("SELECT count(*) FROM steps"), std::vector<std::string>{"20"});
    EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
              std::vector<std::string>{"0|0"});
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    ServerConnection server(url_, ServerConnection::Access::ReadWrite);
    EXPECT_EQ(ForwardStation(station, server).steps, 20);
    EXPECT_EQ(OnServer("SELECT count(*) FROM steps"), std::vector<std::string>{"20"});
}

// The end of a run waits for the server within its final limit only: a
// lock the server waits for (its statement timeout cancels the statement)
// or a server that answers nothing at all (the connection is ended under
// the forward). What did not get through waits for sync.
TEST_F(ForwardTest, AServerThatHoldsUpTheLastForwardDoesNotHoldUpTheEndOfTheRun)
{
    Migrated();
    const struct
    {
        const char* what;
        bool freeze;
    } cases[] = {{"a server that answers nothing", true}, {"a lock the server waits for", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::vector<std::string> warnings;
        Batching batching;
        batching.delay = std::chrono::milliseconds(1);
        std::string uuid;
        {
            ResultsStore store(root_, "p", "p.yaml", {}, {}, batching);
            RunForwarder forwarder(
                store.DatabasePath(), store.RunId(), url_,
                [&](const std::string& line)
                {
                    std::lock_guard lock(mutex);
                    warnings.push_back(line);
                },
                std::chrono::milliseconds(300));
            store.OnCommitted([&forwarder] { forwarder.Committed(); });
            for (int i = 1; i <= 5; ++i)
                Step(store, i);
            uuid = Query("SELECT run_uuid FROM runs WHERE id = " + std::to_string(store.RunId()))
                       .at(0);
            const auto onServer = "SELECT count(*) FROM steps WHERE run_uuid = '" + uuid + "'";
            for (int tries = 0; OnServer(onServer) != std::vector<std::string>{"5"}; ++tries)
            {
                ASSERT_LT(tries, 2000);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::vector<int> frozen;
            std::optional<ServerConnection> holder;
            if (c.freeze)
                for (const auto& pid : OnServer("SELECT pid FROM pg_stat_activity WHERE "
                                                "application_name = 'varnock-run'"))
                {
                    frozen.push_back(std::stoi(pid));
                    ::kill(frozen.back(), SIGSTOP);
                }
            else
            {
                holder.emplace(url_, ServerConnection::Access::ReadWrite);
                holder->Execute("BEGIN");
                holder->Execute("LOCK TABLE steps IN ACCESS EXCLUSIVE MODE");
            }
            for (int i = 6; i <= 10; ++i)
                Step(store, i);
            store.Finish(0, "");
            forwarder.Finish();
            store.OnCommitted(nullptr);
            for (const int pid : frozen)
                ::kill(pid, SIGCONT);
            if (holder)
                holder->Execute("ROLLBACK");
        }
        ASSERT_FALSE(warnings.empty());
        EXPECT_NE(warnings.back().find("the run ends without waiting for it, and what the server "
                                       "misses stays in the station's database for `varnock-run "
                                       "sync`"),
                  std::string::npos)
            << warnings.back();
        EXPECT_EQ(
            Query("SELECT count(*), max(forwarded_end) FROM runs WHERE run_uuid = '" + uuid + "'"),
            std::vector<std::string>{"1|0"});
        Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
        ServerConnection server(url_, ServerConnection::Access::ReadWrite);
        ForwardStation(station, server);
        EXPECT_EQ(
            OnServer("SELECT count(*), count(DISTINCT ordinal) FROM steps WHERE run_uuid = '" +
                     uuid + "'"),
            std::vector<std::string>{"10|10"});
        EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs WHERE run_uuid = '" +
                        uuid + "'"),
                  std::vector<std::string>{"10|1"});
    }
}

TEST_F(ForwardTest, ALiveRunArrivesWholeOnTheServer)
{
    Migrated();
    Batching batching;
    batching.delay = std::chrono::milliseconds(1);
    batching.steps = 3;
    {
        ResultsStore store(root_, "p", "p.yaml", {}, {}, batching);
        RunForwarder forwarder(store.DatabasePath(), store.RunId(), url_,
                               [](const std::string& line) { ADD_FAILURE() << line; });
        store.OnCommitted([&forwarder] { forwarder.Committed(); });
        for (int i = 1; i <= 50; ++i)
            Step(store, i);
        store.Finish(0, "");
        forwarder.Finish();
        store.OnCommitted(nullptr);
    }
    EXPECT_EQ(Query("SELECT forwarded_steps, forwarded_end FROM runs"),
              std::vector<std::string>{"50|1"});
    EXPECT_EQ(OnServer("SELECT count(*), count(DISTINCT ordinal) FROM steps"),
              std::vector<std::string>{"50|50"});
    EXPECT_EQ(OnServer("SELECT verdict, exit_status FROM runs"),
              std::vector<std::string>{"pass|0"});
}

// Four DUTs in two lots on two stations: PA-1 fails then passes, PA-2
// passes, PA-3 fails twice, PA-4 passes (its one run on bench-2).
TEST_F(ForwardTest, YieldAnswersAreTheSameFromTheStationAndFromTheServer)
{
    const struct
    {
        const char* station;
        const char* dut;
        const char* lot;
        bool pass;
        int steps;
    } runs[] = {
        {"bench-1", "PA-1", "L1", false, 2}, {"bench-1", "PA-1", "L1", true, 3},
        {"bench-1", "PA-2", "L1", true, 3},  {"bench-2", "PA-3", "L2", false, 1},
        {"bench-2", "PA-3", "L2", false, 1}, {"bench-2", "PA-4", "L2", true, 4},
    };
    for (const auto& r : runs)
    {
        Run(r.steps, {r.station, "ada", r.dut, "", r.lot, ""}, r.pass);
        std::this_thread::sleep_for(std::chrono::milliseconds(3)); // distinct start times
    }
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    {
        ServerConnection writer(Migrated(), ServerConnection::Access::ReadWrite);
        ForwardStation(station, writer);
    }
    ServerConnection server(url_, ServerConnection::Access::ReadOnly);
    const struct
    {
        YieldBy by;
        YieldFilter filter;
        std::string csv;
    } cases[] = {
        {YieldBy::Lot,
         {},
         "lot,runs,passed_runs,duts,first_pass_duts,first_pass_yield,final_pass_duts,final_yield\n"
         "L1,3,2,2,1,0.5,2,1\nL2,3,1,2,1,0.5,1,0.5\n"},
        {YieldBy::Station,
         {},
         "station,runs,passed_runs,duts,first_pass_duts,first_pass_yield,final_pass_duts,"
         "final_yield\nbench-1,3,2,2,1,0.5,2,1\nbench-2,3,1,2,1,0.5,1,0.5\n"},
        {YieldBy::Procedure,
         {"", "PA-1", "", "", "", ""},
         "procedure,runs,passed_runs,duts,first_pass_duts,first_pass_yield,final_pass_duts,"
         "final_yield\np,2,1,1,0,0,1,1\n"},
        {YieldBy::Lot, {"", "", "", "", "2999-01-01", ""}, ""},
        // 1 is below the low limit of 2 (margin -1); 5 comes closest to 100 (95).
        {YieldBy::Limit,
         {},
         "limit,unit,low_limit,high_limit,results,passed,pass_rate,worst_low_margin,"
         "worst_high_margin\nGain,dB,2,100,14,11,0.7857142857142857,-1,95\n"},
        {YieldBy::Limit,
         {"", "", "L2", "bench-2", "", ""},
         "limit,unit,low_limit,high_limit,results,passed,pass_rate,worst_low_margin,"
         "worst_high_margin\nGain,dB,2,100,6,4,0.6666666666666666,-1,95\n"},
    };
    for (const auto& c : cases)
    {
        const auto fromStation = YieldCsv(YieldOf(station, c.by, c.filter));
        const auto fromServer = YieldCsv(YieldOf(server, c.by, c.filter));
        if (!c.csv.empty())
            EXPECT_EQ(fromStation, c.csv);
        else
            EXPECT_EQ(fromStation.find('\n'), fromStation.size() - 1) << "a header only";
        EXPECT_EQ(fromServer, fromStation);
        EXPECT_EQ(YieldJson(YieldOf(server, c.by, c.filter)),
                  YieldJson(YieldOf(station, c.by, c.filter)));
    }
    EXPECT_THROW(NormalizedStamp("last week"), std::runtime_error);
    EXPECT_EQ(NormalizedStamp("2027-01-04T10:00:00+01:00"), "2027-01-04T09:00:00.000+00:00");
}

TEST_F(ForwardTest, TheServerReadsBackTheRunsTheStationHasAndFiltersThemAlike)
{
    Run(2, {"bench-1", "ada", "PA-1", "", "L1", ""});
    Run(3, {"bench-2", "bob", "PA-2", "", "L2", ""}, true);
    Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
    {
        ServerConnection writer(Migrated(), ServerConnection::Access::ReadWrite);
        ForwardStation(station, writer);
    }
    RunArchive local(root_ / "varnock.sqlite");
    ServerArchive remote(url_);
    const auto localRuns = local.Runs();
    const auto remoteRuns = remote.Runs();
    ASSERT_EQ(remoteRuns.size(), localRuns.size());
    for (std::size_t i = 0; i < localRuns.size(); ++i)
    {
        const auto& a = localRuns[i];
        const auto& b = remoteRuns[i];
        EXPECT_EQ(std::tie(a.runUuid, a.procedure, a.started, a.finished, a.verdict, a.station,
                           a.operatorName, a.dut, a.lot, a.exitStatus),
                  std::tie(b.runUuid, b.procedure, b.started, b.finished, b.verdict, b.station,
                           b.operatorName, b.dut, b.lot, b.exitStatus));
        const auto localSteps = local.Steps(a.id);
        const auto remoteSteps = remote.Steps(b.id);
        ASSERT_EQ(remoteSteps.size(), localSteps.size());
        for (std::size_t s = 0; s < localSteps.size(); ++s)
            EXPECT_EQ(std::tie(localSteps[s].index, localSteps[s].description,
                               localSteps[s].started, localSteps[s].verdict),
                      std::tie(remoteSteps[s].index, remoteSteps[s].description,
                               remoteSteps[s].started, remoteSteps[s].verdict));
        const auto localResults = local.Results(a.id);
        const auto remoteResults = remote.Results(b.id);
        ASSERT_EQ(remoteResults.size(), localResults.size());
        for (std::size_t r = 0; r < localResults.size(); ++r)
            EXPECT_EQ(std::tie(localResults[r].name, localResults[r].value, localResults[r].number,
                               localResults[r].low, localResults[r].verdict, localResults[r].time,
                               localResults[r].stepIndex, localResults[r].stepDescription,
                               localResults[r].stepLabel),
                      std::tie(remoteResults[r].name, remoteResults[r].value,
                               remoteResults[r].number, remoteResults[r].low,
                               remoteResults[r].verdict, remoteResults[r].time,
                               remoteResults[r].stepIndex, remoteResults[r].stepDescription,
                               remoteResults[r].stepLabel));
    }
    const struct
    {
        YieldFilter filter;
        std::size_t runs;
    } cases[] = {
        {{}, 2},
        {{"p", "", "", "", "", ""}, 2},
        {{"", "PA-2", "", "", "", ""}, 1},
        {{"", "", "L1", "", "", ""}, 1},
        {{"", "", "", "bench-9", "", ""}, 0},
        {{"", "", "", "", "2999-01-01", ""}, 0},
        {{"", "", "", "", "", "2999-01-01T00:00:00+01:00"}, 2},
        {{"", "", "", "", localRuns[1].started, ""}, 1},
    };
    for (const auto& c : cases)
    {
        std::size_t matching = 0;
        for (const auto& run : localRuns)
            matching += RunMatches(run, c.filter);
        EXPECT_EQ(matching, c.runs) << c.filter.since;
        EXPECT_EQ(remote.Runs(c.filter).size(), c.runs) << c.filter.since;
    }
}

} // namespace
