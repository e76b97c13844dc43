// Forwarding to a results server (a throwaway PostgreSQL server): step rows
// a second one station forwards, the light step with forwarding on against
// off in the same program (rounds interleaved, the median of the rounds'
// ratios), and the yield over 10^6 results from SQLite and from the server.
#include "bench/support/Summary.h"
#include "runtime/forward/Forward.h"
#include "runtime/forward/RunForwarder.h"
#include "runtime/forward/ServerConnection.h"
#include "runtime/forward/ServerSchema.h"
#include "runtime/forward/Yield.h"
#include "runtime/results/Database.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/Schema.h"
#include "tests/support/pgserver/PgServer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace Tollmark::Varnock::Runtime;
using Clock = std::chrono::steady_clock;
using Tollmark::Varnock::Testing::PgServer;
namespace fs = std::filesystem;

namespace
{

// Rounds of the throughput and yield figures; the light step has a count of its own.
constexpr int kRounds = 5;

// Gives a path of this process for one purpose, such as forward-bench-4711-light, and removes what
// is there. It does not create the folder; a caller that opens a database there directly must do
// so.
fs::path Folder(const std::string& name)
{
    const auto folder =
        fs::temp_directory_path() / ("forward-bench-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    return folder;
}

// Makes a new database with the server schema on the shared test server. The connection used for
// the migration closes on return, and callers open their own from the URL.
std::string MigratedDatabase()
{
    const auto url = PgServer::Shared().CreateDatabase();
    ServerConnection server(url, ServerConnection::Access::ReadWrite);
    MigrateServerSchema(server);
    return url;
}

// Records one passed step with one result. i numbers the step, from 1 in both callers, and sets
// the gain: i = 123 gives "23".
void Step(ResultsStore& store, int i)
{
    store.StepStarted({i, "Analyzer.Measure", "Measure", "{\"F\": \"1\"}", {1, 1, 0, "", "A"}, ""});
    store.AddResult({{1, 1, 0, "", "A"}, "TAG", "result", "Gain", "dB", std::to_string(i % 50)});
    store.StepFinished(StepOutcome::Passed, "");
}

// Seconds of `steps` light steps, with a forwarder to `url` when it is given.
double LightSteps(int steps, const std::string& url)
{
    const auto root = Folder("light");
    double seconds = 0;
    {
        ResultsStore store(root, "p", "p.yaml");
        // Stays empty without a URL, which is the "off" case. Declared after the store, so it is
        // destroyed before it.
        std::unique_ptr<RunForwarder> forwarder;
        if (!url.empty())
        {
            forwarder = std::make_unique<RunForwarder>(
                store.DatabasePath(), store.RunId(), url,
                [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
            // The callback borrows a raw pointer while the unique_ptr stays the owner, so it must
            // be taken off the store before the forwarder goes.
            store.OnCommitted([raw = forwarder.get()] { raw->Committed(); });
        }
        const auto start = Clock::now();
        for (int i = 1; i <= steps; ++i)
            Step(store, i);
        // The clock stops before the store and the forwarder finish. The figure thus holds what
        // forwarding costs the steps while they run, not the sending of what is left at the end.
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        store.Finish(0, "");
        if (forwarder)
            forwarder->Finish();
        // Takes off the callback while its pointer still points to a live forwarder, since the
        // store outlives the forwarder at the end of this block.
        store.OnCommitted(nullptr);
    }
    // The inner block has closed the store by now, so no open database is left in the folder.
    fs::remove_all(root);
    return seconds;
}

// Step rows a second of one station's forward of a finished run.
double ForwardRate(int steps)
{
    const auto root = Folder("rate");
    {
        // Fills a finished run without a forwarder. This part is not timed, and the block closes
        // the store before its file is opened again below.
        Batching batching;
        batching.steps = 5000;
        ResultsStore store(root, "p", "p.yaml", {}, {}, batching);
        for (int i = 1; i <= steps; ++i)
            Step(store, i);
        store.Finish(0, "");
    }
    Database station(root / "varnock.sqlite", Database::Mode::ReadWrite);
    // Each call forwards to a new database, so a round never finds the rows of an earlier one.
    ServerConnection server(MigratedDatabase(), ServerConnection::Access::ReadWrite);
    // Creating, migrating and connecting are done before the clock starts; only ForwardStation is
    // timed.
    const auto start = Clock::now();
    const auto count = ForwardStation(station, server);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(root);
    // Divides the steps that ForwardStation reports, not the number asked for: 20000 steps in 0.25
    // s give 80000 a second.
    return static_cast<double>(count.steps) / seconds;
}

// 1000 finished runs of 1000 limited results each, in both stores.
void FillYieldData(Database& station, ServerConnection& server)
{
    // Both stores are filled by the same formulas, so that the yield queries work on equal data. A
    // change to one pair of statements must be made in the other too.
    PrepareSchema(station);
    // Run i starts i seconds after midnight, so i = 125 gives 00:02:05. Every seventh run fails,
    // two neighbouring runs share a device under i / 2, and i ends the UUID, padded to 12 digits.
    station.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO runs(id, procedure, started, finished, verdict, station, dut, lot, run_uuid) "
        "SELECT i, 'p', printf('2027-01-01T00:%02d:%02d.000+00:00', i / 60 % 60, i % 60), 'x', "
        "CASE WHEN i % 7 = 0 THEN 'fail' ELSE 'pass' END, 'bench-' || (i % 20), 'PA-' || (i / 2), "
        "'L' || (i % 10), printf('00000000-0000-4000-8000-%012d', i) FROM n");
    // Result i belongs to run i / 1000 + 1, so i = 1999 falls in run 2. The values run from 0 to
    // 96 and the limits are 3 and 90, both included, so 88 of 97 successive results pass.
    station.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999999) "
        "INSERT INTO results(run_id, step_id, name, unit, value, number, low_limit, high_limit, "
        "verdict) SELECT i / 1000 + 1, 0, 'R' || (i % 25), 'dB', (i % 97) * 1.0, (i % 97) * 1.0, "
        "3, 90, CASE WHEN i % 97 BETWEEN 3 AND 90 THEN 'pass' ELSE 'fail' END FROM n");
    // The UUID text is built as in SQLite, with lpad in place of printf, so that run i has the
    // same identity in both stores.
    server.Execute(
        "INSERT INTO runs(run_uuid, procedure, started, finished, verdict, station, dut, lot) "
        "SELECT ('00000000-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid, 'p', "
        "'2027-01-01T00:00:00+00'::timestamptz + make_interval(secs => i % 3600), now(), CASE "
        "WHEN i % 7 = 0 THEN 'fail' ELSE 'pass' END, 'bench-' || (i % 20), 'PA-' || (i / 2), "
        "'L' || (i % 10) FROM generate_series(1, 1000) AS i");
    // Uses the same division and remainders as the SQLite rows, and finds the run by its UUID
    // instead of its number.
    server.Execute(
        "INSERT INTO results(run_uuid, step_ordinal, position, name, unit, value, number, "
        "low_limit, high_limit, verdict) SELECT ('00000000-0000-4000-8000-' || lpad((i / 1000 + "
        "1)::text, 12, '0'))::uuid, 0, i, 'R' || (i % 25), 'dB', ((i % 97) * 1.0)::text, (i % 97) "
        "* 1.0, 3, 90, CASE WHEN i % 97 BETWEEN 3 AND 90 THEN 'pass' ELSE 'fail' END FROM "
        "generate_series(0, 999999) AS i");
    // Gives the planner statistics of the loaded tables at once, so that the queries aren't
    // planned on missing ones or on those autovacuum gathers at some later time.
    server.Execute("ANALYZE");
}

// Runs the query kRounds times and returns the median in milliseconds. The first run counts too;
// the median keeps a single slow one from setting the figure.
template <typename Query> double MedianMilliseconds(Query&& query)
{
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round)
    {
        const auto start = Clock::now();
        query();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Tollmark::Varnock::Bench::Median(times);
}

} // namespace

int main()
{
    try
    {
        // offTimes and onTimes must grow together: entries with the same index are from one round
        // and form one ratio.
        std::vector<double> rates, offTimes, onTimes;
        const auto url = MigratedDatabase();
        for (int round = 0; round < kRounds; ++round)
            rates.push_back(ForwardRate(20000));
        // Some 1 s a run: the forwarder sends several batches while it is
        // measured. More rounds than elsewhere: the two runs of a round differ
        // by little, and the machine's load by much.
        constexpr int kLightSteps = 150000;
        constexpr int kLightRounds = 9;
        // This connection only issues checkpoints. CHECKPOINT acts on the whole server, so it
        // covers what the forwarder wrote over its own connection.
        ServerConnection settle(url, ServerConnection::Access::ReadWrite);
        LightSteps(2000, ""); // warms the caches and the file system
        for (int round = 0; round < kLightRounds; ++round)
        {
            // Each first in turn, so that a drift of the machine's load weighs
            // on both; after each, the server writes out what it was sent,
            // so that neither run pays for the other's writes.
            double off = 0, on = 0;
            for (int turn = 0; turn < 2; ++turn)
            {
                // Even rounds run "off" first, odd rounds "on": in round 1, turn 0 compares true
                // with false and takes the else branch.
                if ((turn == 0) == (round % 2 == 0))
                    off = LightSteps(kLightSteps, "");
                else
                    on = LightSteps(kLightSteps, url);
                settle.Execute("CHECKPOINT");
            }
            offTimes.push_back(off);
            onTimes.push_back(on);
            // Seconds per run become microseconds per step: 0.9 s over 150000 steps is 6.00 us.
            std::fprintf(stderr, "round %d: light step %.2f us off, %.2f us on\n", round + 1,
                         off / kLightSteps * 1e6, on / kLightSteps * 1e6);
        }
        Tollmark::Varnock::Bench::PrintFigure("forwarding throughput per station",
                                              Tollmark::Varnock::Bench::Median(rates) / 1000,
                                              "k step rows/s", ">= 50");
        Tollmark::Varnock::Bench::PrintRatio(
            "light step, forwarding on / off",
            Tollmark::Varnock::Bench::RatiosOfRounds(onTimes, offTimes), "<= 1.05");

        const auto root = Folder("yield");
        // Folder only clears the path, and the database is opened here without a ResultsStore, so
        // the folder is made first.
        fs::create_directories(root);
        {
            Database station(root / "varnock.sqlite", Database::Mode::ReadWrite);
            const auto yieldUrl = MigratedDatabase();
            ServerConnection writer(yieldUrl, ServerConnection::Access::ReadWrite);
            FillYieldData(station, writer);
            // Opened after the filling, so the yield is read through a read-only connection of its
            // own.
            ServerConnection server(yieldUrl, ServerConnection::Access::ReadOnly);
            for (const auto& [by, name] :
                 {std::pair{YieldBy::Limit, "limit"}, std::pair{YieldBy::Lot, "lot"}})
            {
                // by is a structured binding, which C++17 doesn't let a lambda capture by itself;
                // the init-capture copies it.
                const auto sqlite = MedianMilliseconds([&, by = by] { YieldOf(station, by, {}); });
                const auto postgres = MedianMilliseconds([&, by = by] { YieldOf(server, by, {}); });
                Tollmark::Varnock::Bench::PrintFigure(std::string("yield by ") + name +
                                                          " over 10^6 results, SQLite",
                                                      sqlite, "ms", "-");
                Tollmark::Varnock::Bench::PrintFigure(std::string("yield by ") + name +
                                                          " over 10^6 results, PostgreSQL",
                                                      postgres, "ms", "-");
            }
        }
        fs::remove_all(root);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "forward_bench: %s\n", e.what());
        return 1;
    }
}
