// Stations forwarding their runs to one results server (a real, throwaway
// one): an outage in the middle of a run, and a small floor of concurrent
// stations, each on its own analyzer-sim, with a reader beside them.
#include "tests/e2e/RunnerHarness.h"
#include "tests/support/pgserver/PgServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace E2E
{
namespace
{

using Tollmark::Varnock::Testing::PgServer;

// A sweep of `frequencies` steps after Init: on the block's emulation, or
// on an analyzer-sim of the run's own (started by the runtime).
std::string Procedure(int frequencies, bool simulated = false)
{
    std::string loop;
    for (int i = 1; i <= frequencies; ++i)
        loop += (i > 1 ? ", " : "") + std::to_string(1000 * i);
    return std::string("procedure: Sweep\ndut: PA-0042\nlot: L-9\nblocks:\n") +
           (simulated ? "  - { name: Analyzer }\n" : "  - { name: Analyzer, emulation: true }\n") +
           "paths:\n  P: { loss: 3.5 }\nlimits:\n  - { result: Output Loss, min: -4, max: "
           "-3, unit: dB }\nsteps:\n" +
           (simulated
                ? "  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }\n"
                : "  - Analyzer.Init\n") +
           "  - loop: { Frequency: [" + loop +
           "] }\n    steps:\n      - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: "
           "\"${Frequency}\" }\n";
}

std::vector<std::string> Joined(const Rows& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows)
    {
        std::string line;
        for (const auto& field : row)
            line += field + "|";
        out.push_back(line);
    }
    return out;
}

// Every step and result row of the station's database, as the server keeps them.
std::vector<std::string> StationRows(const std::filesystem::path& database)
{
    ResultsDatabase db(database);
    auto rows = Joined(db.Query(
        "SELECT 's', u.run_uuid, s.ordinal, s.step_index, s.description, s.outcome, s.verdict, "
        "s.parameters, s.label FROM steps s JOIN runs u ON u.id = s.run_id"));
    const auto results = Joined(db.Query(
        "SELECT 'r', u.run_uuid, COALESCE(s.ordinal, 0), r.name, r.value, r.unit, r.verdict, "
        "r.low_limit, r.high_limit FROM results r JOIN runs u ON u.id = r.run_id LEFT JOIN steps "
        "s ON s.id = r.step_id"));
    rows.insert(rows.end(), results.begin(), results.end());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::vector<std::string> ServerRows(const std::string& url)
{
    auto steps = PgServer::Shared().Query(
        url, "SELECT 's', run_uuid, ordinal, step_index, description, outcome, verdict, "
             "parameters, label FROM steps");
    const auto results = PgServer::Shared().Query(
        url, "SELECT 'r', run_uuid, step_ordinal, name, value, unit, verdict, "
             "to_char(low_limit, 'FM9990.0'), to_char(high_limit, 'FM9990.0') FROM results");
    steps.insert(steps.end(), results.begin(), results.end());
    for (auto& row : steps)
        row += "|";
    std::sort(steps.begin(), steps.end());
    return steps;
}

std::string Migrated()
{
    const auto url = PgServer::Shared().CreateDatabase();
    const auto migrate = RunCommand({"db", "migrate", "--db-server", url});
    EXPECT_EQ(migrate.status, 0) << migrate.ErrText();
    return url;
}

// 0 while the run has not made its database and tables yet.
int Count(const std::filesystem::path& database, const std::string& sql)
{
    try
    {
        const auto rows = ResultsDatabase(database).Query(sql);
        return rows.empty() ? 0 : std::stoi(rows[0][0]);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

TEST(StationsTest, AnOutageInTheMiddleOfARunChangesNothingAndSyncMakesTheServerWhole)
{
    Workspace workspace;
    const auto url = Migrated();
    const auto procedure = workspace.Write("sweep.yaml", Procedure(10));
    RunnerProcess run(workspace, procedure, {"--repeat", "400", "--db-server", url});
    const auto database = workspace.Results() / "varnock.sqlite";
    const auto waitForSteps = [&](int steps)
    {
        for (auto deadline = std::chrono::steady_clock::now() + kRunLimit;
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(20)))
            if (std::filesystem::exists(database) &&
                Count(database, "SELECT count(*) FROM steps") >= steps)
                return true;
        return false;
    };
    ASSERT_TRUE(waitForSteps(300));
    PgServer::Shared().Stop();
    ASSERT_TRUE(waitForSteps(1500)) << "the run goes on without its server";
    PgServer::Shared().Start();
    const auto output = run.Finish();
    EXPECT_EQ(output.status, 0) << output.ErrText();
    EXPECT_NE(output.OutText().find("4400 step(s) passed, 0 failed"), std::string::npos);
    const auto all = output.OutText() + output.ErrText();
    std::size_t warnings = 0;
    for (auto at = all.find("results server postgresql:///"); at != std::string::npos;
         at = all.find("results server postgresql:///", at + 1))
        ++warnings;
    EXPECT_GE(warnings, 1u) << all;
    EXPECT_LE(warnings, 2u) << "one line for the outage (and one when it ends): " << all;

    const auto sync = RunCommand({"sync", "--db", database.string(), "--db-server", url});
    EXPECT_EQ(sync.status, 0) << sync.ErrText();
    EXPECT_EQ(ServerRows(url), StationRows(database));
    EXPECT_EQ(PgServer::Shared().Query(url, "SELECT lot, verdict, exit_status FROM runs"),
              std::vector<std::string>{"L-9|pass|0"});
    // The readers give the same answers from the station and from the server.
    const auto fromServer = RunCommand({"results", "--db-server", url, "--lot", "L-9", "--csv"});
    const auto fromStation =
        RunCommand({"results", "--db", database.string(), "--lot", "L-9", "--csv"});
    EXPECT_EQ(fromServer.status, 0) << fromServer.ErrText();
    EXPECT_GT(fromServer.out.size(), 4400u) << "a header and a row per result";
    EXPECT_EQ(fromServer.out.size(), fromStation.out.size());
    const auto yieldServer = RunCommand({"yield", "--by", "limit", "--db-server", url});
    const auto yieldStation = RunCommand({"yield", "--by", "limit", "--db", database.string()});
    EXPECT_EQ(yieldServer.OutText(), yieldStation.OutText());
    EXPECT_NE(yieldServer.OutText().find("Output Loss"), std::string::npos);
    const auto trendServer = RunCommand({"trend", "Sweep", "--db-server", url});
    const auto trendStation = RunCommand({"trend", "Sweep", "--db", database.string()});
    EXPECT_EQ(trendServer.status, 0) << trendServer.ErrText();
    EXPECT_NE(trendServer.OutText().find("Output Loss (SetOutputLoss, Frequency=1000)"),
              std::string::npos);
    EXPECT_EQ(trendServer.out.size(), trendStation.out.size());
    const auto again = RunCommand({"sync", "--db", database.string(), "--db-server", url});
    EXPECT_NE(again.OutText().find("sync: 0 run(s), 0 step(s)"), std::string::npos)
        << again.OutText();
}

TEST(StationsTest, TwentyStationsForwardToOneServerWhileAReaderAsksForTheYield)
{
    const auto url = Migrated();
    constexpr int kStations = 20;
    std::vector<std::unique_ptr<Workspace>> workspaces;
    std::vector<std::unique_ptr<RunnerProcess>> runs;
    for (int i = 0; i < kStations; ++i)
    {
        workspaces.push_back(std::make_unique<Workspace>());
        // Each station with an analyzer-sim of its own.
        const auto procedure = workspaces.back()->Write("sweep.yaml", Procedure(10, true));
        // The station's name and its server from its station file.
        const auto stationFile =
            workspaces.back()->Write("station.yaml", "station: bench-" + std::to_string(i) +
                                                         "\nresults-server: \"" + url + "\"\n");
        runs.push_back(std::make_unique<RunnerProcess>(
            *workspaces.back(), procedure,
            std::vector<std::string>{"--repeat", "20", "--station-file", stationFile.string(),
                                     "--lot", "L" + std::to_string(i % 3)}));
    }
    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    std::string readerError;
    std::thread reader(
        [&]
        {
            while (!done)
            {
                const auto yield = RunCommand({"yield", "--by", "station", "--db-server", url});
                if (yield.status != 0)
                {
                    readerError = yield.ErrText();
                    return;
                }
                ++answers;
            }
        });
    for (auto& run : runs)
        EXPECT_EQ(run->Finish().status, 0);
    done = true;
    reader.join();
    EXPECT_EQ(readerError, "");
    EXPECT_GE(answers.load(), 1);
    std::vector<std::string> station;
    for (const auto& workspace : workspaces)
    {
        const auto rows = StationRows(workspace->Results() / "varnock.sqlite");
        station.insert(station.end(), rows.begin(), rows.end());
    }
    std::sort(station.begin(), station.end());
    EXPECT_EQ(ServerRows(url), station) << "every station's rows, once";
    EXPECT_EQ(PgServer::Shared().Query(url, "SELECT count(DISTINCT station) FROM runs"),
              std::vector<std::string>{"20"});
    EXPECT_EQ(PgServer::Shared().Query(
                  url, "SELECT count(DISTINCT run_uuid) FROM steps WHERE function = 'Init' AND "
                       "outcome = 'passed' AND parameters LIKE '%VisaResource%sim%'"),
              std::vector<std::string>{"20"})
        << "every station ran on its analyzer-sim";
    // Two stations' runs side by side, from the server.
    const auto compare = RunCommand({"compare", "1", "2", "--db-server", url});
    EXPECT_EQ(compare.status, 0) << compare.ErrText();
    ASSERT_GT(compare.out.size(), 3u);
    EXPECT_EQ(compare.out[1].rfind("A    1  Sweep  ", 0), 0u) << compare.OutText();
    EXPECT_NE(compare.OutText().find("Output Loss"), std::string::npos);
    // A report of a server's run, the same as the station wrote for it.
    const auto reportFolder = workspaces[0]->Root() / "from-server";
    const auto report =
        RunCommand({"report", reportFolder.string(), "--db-server", url, "--run", "1"});
    EXPECT_EQ(report.status, 0) << report.ErrText();
    const auto html = ReadText(reportFolder / "report.html");
    EXPECT_NE(html.find("Output Loss"), std::string::npos);
    EXPECT_NE(html.find("PA-0042"), std::string::npos);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(reportFolder),
                            std::filesystem::directory_iterator()),
              1)
        << "the report only; its temporary copy is gone";
    const auto yield = RunCommand({"yield", "--by", "lot", "--csv", "--db-server", url});
    EXPECT_EQ(yield.OutText(), "lot,runs,passed_runs,duts,first_pass_duts,first_pass_yield,"
                               "final_pass_duts,final_yield\nL0,7,7,1,1,1,1,1\nL1,7,7,1,1,1,1,1\n"
                               "L2,6,6,1,1,1,1,1\n");
}

} // namespace
} // namespace E2E
