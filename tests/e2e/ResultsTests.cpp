// Limits, verdicts and exit statuses of whole runs, the records they leave,
// the commands that read them back, and a results folder shared by runs
// side by side or on a full disk.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace E2E
{
namespace
{

// Output Loss is -3.5000 dB at every frequency (a fixed 3.5 dB path).
std::string Sweep(const std::string& limits)
{
    return "procedure: Sweep\ndut: PA-0042\nblocks:\n  - { name: Analyzer, emulation: true }\n"
           "paths:\n  P: { loss: 3.5 }\nlimits:\n" +
           limits +
           "steps:\n  - Analyzer.Init\n  - loop: { Frequency: [1000, 2000, 3000] }\n    steps:\n"
           "      - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: \"${Frequency}\" }\n";
}

std::vector<std::string> Lines(const RunOutput& run, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : run.out)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// varnock-run in a shell with `ulimit -f blocks`, to the end.
RunOutput RunUnderFileSizeLimit(const Workspace& workspace, int blocks,
                                const std::vector<std::string>& arguments)
{
    using Tollmark::Varnock::Toolkit::Platform::ChildProcess;
    std::string command = "ulimit -f " + std::to_string(blocks) + " && exec '" +
                          std::string(VARNOCK_BIN_DIR) + "/varnock-run'";
    for (const auto& argument : arguments)
        command += " '" + argument + "'";
    RunOutput output;
    std::mutex mutex;
    auto child = ChildProcess::Start(
        {"/bin/sh", "-c", command}, {{"VARNOCK_CHANNEL_DIR", workspace.Channels().string()}},
        [&](ChildProcess::Stream stream, const std::string& line)
        {
            std::lock_guard lock(mutex);
            (stream == ChildProcess::Stream::Output ? output.out : output.err).push_back(line);
        });
    const auto status = child->WaitFor(kRunLimit);
    if (!status)
        ADD_FAILURE() << "the run did not end within " << kRunLimit.count() << " s";
    output.status = status.value_or(-1);
    return output;
}

// Each line's words joined by one blank: a table's columns without their padding.
std::vector<std::string> Words(const std::vector<std::string>& lines)
{
    std::vector<std::string> joined;
    for (const auto& line : lines)
    {
        std::istringstream in(line);
        std::string word, words;
        while (in >> word)
            words += (words.empty() ? "" : " ") + word;
        joined.push_back(words);
    }
    return joined;
}

class ResultsTest : public ::testing::Test
{
protected:
    Workspace workspace_;
};

TEST_F(ResultsTest, TheVerdictGivesTheExitStatusAndTheSummaryShowsOnlyWhatDidNotPass)
{
    const struct
    {
        const char* what;
        std::string limits;
        int status;
        std::string verdict;
        std::vector<std::string> flagged; // the start of each summary line below the verdict
    } cases[] = {
        {"pass",
         "  - { result: Output Loss, min: -4, max: -3, unit: dB }\n",
         0,
         "verdict: PASS",
         {}},
        {"fail",
         "  - { result: Output Loss, min: -3, max: -2, where: { Frequency: 2000 } }\n",
         1,
         "verdict: FAIL",
         {"  FAIL  Output Loss = -3.5000 dB, limits -3 .. -2: below the low limit "
          "(Analyzer.SetOutputLoss (Frequency=2000), test step 2, loop 2)"}},
        {"inconclusive",
         "  - { result: EVM, max: 3 }\n",
         3,
         "verdict: INCONCLUSIVE",
         {"  INCONCLUSIVE  EVM: no value, limits <= 3"}},
    };
    for (const auto& c : cases)
    {
        const auto run = RunToEnd(workspace_, workspace_.Write("sweep.yaml", Sweep(c.limits)));
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.OutText() << run.ErrText();
        const auto verdict = std::find(run.out.begin(), run.out.end(), c.verdict);
        ASSERT_NE(verdict, run.out.end()) << c.what << "\n" << run.OutText();
        std::vector<std::string> flagged(verdict + 1, run.out.end());
        flagged.resize(std::min(flagged.size(), c.flagged.size() + 1));
        ASSERT_EQ(flagged.size(), c.flagged.size() + 1) << c.what << "\n" << run.OutText();
        for (std::size_t i = 0; i < c.flagged.size(); ++i)
            EXPECT_EQ(flagged[i].rfind(c.flagged[i], 0), 0u) << c.what << ": " << flagged[i];
        EXPECT_EQ(flagged.back(), "4 step(s) passed, 0 failed") << c.what;
    }
}

TEST_F(ResultsTest, RecordsHoldLimitsVerdictsParametersAndReplies)
{
    const auto run = RunToEnd(
        workspace_, workspace_.Write("sweep.yaml",
                                     Sweep("  - { result: Output Loss, min: -3, max: -2, where: { "
                                           "Frequency: 2000 } }\n"
                                           "  - { result: Output Loss, min: -4, max: -3 }\n"
                                           "  - { result: EVM, max: 3, step: 2 }\n")));
    ASSERT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    const auto csv = ReadCsv(run.RunFolder() / "results.csv");
    ASSERT_FALSE(csv.empty());
    const auto& header = csv.front();
    ASSERT_EQ(std::vector<std::string>(header.end() - 3, header.end()),
              (std::vector<std::string>{"high_limit", "verdict", "label"}));
    std::vector<std::string> verdicts;
    for (std::size_t i = 1; i < csv.size(); ++i)
        if (csv[i].at(8) == "Output Loss" || csv[i].at(8) == "EVM")
            verdicts.push_back(csv[i].at(8) + " " + csv[i].at(4) + " " + csv[i].at(11) + " " +
                               csv[i].at(12) + " " + csv[i].at(13));
    EXPECT_EQ(verdicts,
              (std::vector<std::string>{
                  "Output Loss Frequency=1000 -4 -3 pass", "EVM Frequency=1000  3 inconclusive",
                  "Output Loss Frequency=2000 -3 -2 fail", "EVM Frequency=2000  3 inconclusive",
                  "Output Loss Frequency=3000 -4 -3 pass", "EVM Frequency=3000  3 inconclusive"}));

    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT s.step_index, r.value, r.number, r.low_limit, r.high_limit, "
                       "r.verdict, s.verdict FROM results r JOIN steps s ON r.step_id = s.id "
                       "WHERE r.name = 'Output Loss' ORDER BY r.id"),
              (Rows{{"2", "-3.5000", "-3.5", "-4.0", "-3.0", "pass", "inconclusive"},
                    {"3", "-3.5000", "-3.5", "-3.0", "-2.0", "fail", "fail"},
                    {"4", "-3.5000", "-3.5", "-4.0", "-3.0", "pass", "inconclusive"}}));
    // Parameters as sent: the defaults filled in, the loop variable replaced.
    EXPECT_EQ(db.Query("SELECT function, instr(parameters, '\"RefOsc\": \"E10\"') > 0, reply "
                       "FROM steps WHERE step_index = 1"),
              (Rows{{"Init", "1", "{\"ReplyMessage\": \"Init Okay\"}"}}));
    EXPECT_EQ(db.Query("SELECT parameters FROM steps WHERE step_index = 3"),
              (Rows{{"{\"OutputPath\": \"P\", \"Frequency\": \"2000\"}"}}));
    EXPECT_EQ(db.Query("SELECT verdict, exit_status, dut FROM runs"),
              (Rows{{"fail", "1", "PA-0042"}}));
    const auto report = ReadText(run.RunFolder() / "report.html");
    EXPECT_NE(report.find("data-plot=\"loop:Analyzer:Output Loss:Frequency\" data-points=\"3\""),
              std::string::npos);
    EXPECT_NE(report.find("PA-0042"), std::string::npos);
    EXPECT_NE(report.find(">Frequency [MHz]</text>"), std::string::npos)
        << "the loop variable's unit from the parameter it stands for";
}

TEST_F(ResultsTest, CheckWarnsOfALimitNoStepCanLog)
{
    const auto procedure = workspace_.Write(
        "sweep.yaml", Sweep("  - { result: Output Los, max: 0 }\n  - { result: EVM, max: 3 }\n"));
    const auto run = RunToEnd(workspace_, procedure, {"--check"});
    EXPECT_EQ(run.status, 0) << run.ErrText();
    ASSERT_EQ(run.err.size(), 2u) << run.ErrText();
    EXPECT_EQ(run.err[0], procedure.string() +
                              ":8:5: warning: no step of this procedure logs a result \"Output "
                              "Los\" (did you mean Output Loss?) (the limit will be inconclusive)");
    EXPECT_EQ(run.err[1].rfind(procedure.string() + ":9:5: warning: no step of this procedure "
                                                    "logs a result \"EVM\"",
                               0),
              0u)
        << "no step measures EVM, by the block's result table: " << run.err[1];
}

TEST_F(ResultsTest, ReportResultsAndCompareReadTheDatabase)
{
    const auto procedure =
        workspace_.Write("sweep.yaml", Sweep("  - { result: Output Loss, min: -4, max: -3 }\n"));
    const auto first = RunToEnd(workspace_, procedure);
    const auto second = RunToEnd(workspace_, procedure, {"--dut", "PA-0043"});
    ASSERT_EQ(first.status, 0) << first.OutText();
    ASSERT_EQ(second.status, 0) << second.OutText();
    const auto database = (workspace_.Results() / "varnock.sqlite").string();

    std::filesystem::remove(first.RunFolder() / "report.html");
    const auto report = RunCommand({"report", first.RunFolder().string()});
    EXPECT_EQ(report.status, 0) << report.ErrText();
    EXPECT_NE(ReadText(first.RunFolder() / "report.html").find("PA-0042"), std::string::npos);

    const auto json = RunCommand({"results", "--db", database, "--last", "--json"});
    EXPECT_EQ(json.status, 0) << json.ErrText();
    EXPECT_NE(json.OutText().find("\"dut\": \"PA-0043\""), std::string::npos) << json.OutText();
    EXPECT_NE(json.OutText().find("\"parameters\": {\"OutputPath\": \"P\", \"Frequency\": "
                                  "\"3000\"}"),
              std::string::npos);
    EXPECT_EQ(json.OutText().find("PA-0042"), std::string::npos) << "only the last run";

    const auto csv = RunCommand({"results", "--db", database, "--csv"});
    EXPECT_EQ(csv.status, 0) << csv.ErrText();
    ASSERT_GE(csv.out.size(), 1u);
    EXPECT_EQ(csv.out[0].rfind("run_id,procedure,step_index,", 0), 0u);
    EXPECT_EQ(std::count_if(csv.out.begin(), csv.out.end(),
                            [](const std::string& l) { return l.find(",Output Loss,") != l.npos; }),
              6);

    const auto compare =
        RunCommand({"compare", first.RunFolder().string(), second.RunFolder().string()});
    EXPECT_EQ(compare.status, 0) << compare.ErrText();
    const auto rows = Words(Lines(compare, "Output Loss  "));
    ASSERT_EQ(rows.size(), 3u) << compare.OutText();
    EXPECT_EQ(rows[1], "Output Loss Analyzer.SetOutputLoss (Frequency=2000), test step 2, loop 2 "
                       "dB -3.5000 -3.5000 0 pass pass");

    // The text view: a column each for DUT, operator and station; each
    // result with its function, test-step id and loop.
    const auto text = RunCommand({"results", "--db", database});
    ASSERT_EQ(text.out.size(), 3u) << text.OutText();
    EXPECT_EQ(text.out[0].rfind("run  procedure  started", 0), 0u) << text.out[0];
    EXPECT_NE(text.out[0].find("  DUT      operator"), std::string::npos) << text.out[0];
    EXPECT_EQ(text.out[0].find("DUT"), text.out[2].find("PA-0043")) << "aligned:\n"
                                                                    << text.OutText();
    const auto one = RunCommand({"results", "--db", database, "--run", "2"});
    const auto detail = Words(Lines(one, "  pass     Output Loss"));
    ASSERT_EQ(detail.size(), 3u) << one.OutText();
    EXPECT_EQ(detail[2], "pass Output Loss -3.5000 dB -4 .. -3 dB Analyzer.SetOutputLoss 2 3 1 "
                         "Frequency=3000");
    EXPECT_NE(csv.out[0].find(",label,function,dut,operator,station"), std::string::npos);
    EXPECT_NE(csv.out.back().find(",SetOutputLoss,PA-0043,"), std::string::npos) << csv.out.back();

    const auto missing = RunCommand({"report", (workspace_.Root() / "x").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.ErrText().find("no such run folder"), std::string::npos);
    const auto none = RunCommand({"results", "--db", (workspace_.Root() / "none.sqlite").string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.ErrText().find("no results database"), std::string::npos) << none.ErrText();
    EXPECT_FALSE(std::filesystem::exists(workspace_.Root() / "none.sqlite")) << "none is made";
    const auto both = RunCommand({"results", "--db", database, "--run", "1", "--last"});
    EXPECT_EQ(both.status, 2);
}

TEST_F(ResultsTest, CompareAndTrendTellWhatChangedBetweenRuns)
{
    const auto first = RunToEnd(
        workspace_,
        workspace_.Write("sweep.yaml", Sweep("  - { result: Output Loss, min: -4, max: -3 }\n")));
    // Another file of the procedure, whose tighter limit fails at 2000 MHz.
    const auto second = RunToEnd(
        workspace_,
        workspace_.Write("tight.yaml", Sweep("  - { result: Output Loss, min: -3, max: -2, where: "
                                             "{ Frequency: 2000 } }\n"
                                             "  - { result: Output Loss, min: -4, max: -3 }\n")));
    ASSERT_EQ(first.status, 0) << first.OutText();
    ASSERT_EQ(second.status, 1) << second.OutText();
    const auto database = (workspace_.Results() / "varnock.sqlite").string();
    const auto page = workspace_.Root() / "compare.html";

    const auto compare = RunCommand({"compare", "--db", database, "1", "2", "--verdict-changes",
                                     "--kind", "result", "--html", page.string()});
    ASSERT_EQ(compare.status, 0) << compare.ErrText();
    EXPECT_EQ(Lines(compare, "warning: ").size(), 1u) << compare.OutText();
    EXPECT_NE(compare.OutText().find("warning: the procedure file changed between the runs: "
                                     "SHA-256 A "),
              std::string::npos);
    EXPECT_EQ(Words(Lines(compare, "Output Loss  ")),
              (std::vector<std::string>{"Output Loss Analyzer.SetOutputLoss (Frequency=2000), "
                                        "test step 2, loop 2 dB -3.5000 -3.5000 0 pass fail"}))
        << compare.OutText();
    ASSERT_FALSE(compare.out.empty());
    EXPECT_EQ(compare.out.back().rfind("1 pass→fail, 0 fail→pass, ", 0), 0u) << compare.out.back();
    const auto html = ReadText(page);
    EXPECT_NE(html.find("data-plot=\"compare:Analyzer:Output Loss:Frequency\" data-points=\"6\""),
              std::string::npos)
        << "the whole sweep of both runs, though one row is listed";
    EXPECT_NE(html.find("data-series=\"B (run 2)\""), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("src="), std::string::npos) << "nothing fetched";

    const auto bad = RunCommand({"compare", "--db", database, "1", "2", "--kind", "timings"});
    EXPECT_EQ(bad.status, 2);

    const auto trendPage = workspace_.Root() / "trend.html";
    const auto trend = RunCommand({"trend", "Sweep", "--db", database, "--result", "Output Loss",
                                   "--html", trendPage.string()});
    ASSERT_EQ(trend.status, 0) << trend.ErrText();
    EXPECT_EQ(Words(Lines(trend, "Output Loss (SetOutputLoss, Frequency=2000)")).size(), 2u)
        << trend.OutText();
    const auto changed = Lines(trend, "  2  ");
    ASSERT_EQ(changed.size(), 1u) << trend.OutText();
    EXPECT_NE(changed[0].find("changed: the procedure file changed"), std::string::npos);
    EXPECT_NE(ReadText(trendPage).find("data-plot=\"trend:SetOutputLoss::Output Loss\""),
              std::string::npos);
    const auto none = RunCommand({"trend", "Nothing", "--db", database});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.ErrText().find("no run of procedure \"Nothing\""), std::string::npos);
}

TEST_F(ResultsTest, ARunMigratesADatabaseOfTheEarlierVersionInPlace)
{
    std::filesystem::create_directories(workspace_.Results());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((workspace_.Results() / "varnock.sqlite").c_str(), &db), SQLITE_OK);
    const auto earlier = ReadText(RESULTS_FIXTURES_DIR "/earlier-database.sql");
    ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const auto run =
        RunToEnd(workspace_, workspace_.Write("sweep.yaml", Sweep("  - { result: Output Loss, min: "
                                                                  "-4, max: -3 }\n")));
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const ResultsDatabase after(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(after.Query("SELECT run_id, name, value, number, verdict FROM results WHERE "
                          "run_id = 1 ORDER BY id"),
              (Rows{{"1", "Output Loss", "-3.5000", "-3.5", "NULL"},
                    {"1", "Source", "Q27", "NULL", "NULL"}}))
        << "the earlier rows are kept and their numbers found";
    EXPECT_EQ(after.Query("SELECT count(*), sum(verdict = 'pass') FROM results WHERE run_id = 2 "
                          "AND name = 'Output Loss'"),
              (Rows{{"3", "3"}}));
    EXPECT_EQ(after.Query("SELECT id, verdict FROM runs ORDER BY id"),
              (Rows{{"1", "NULL"}, {"2", "pass"}}));
    const auto report = RunCommand({"report", run.RunFolder().string()});
    EXPECT_EQ(report.status, 0) << report.ErrText();
    // The earlier run against the new one: its missing fields are empty.
    const auto database = (workspace_.Results() / "varnock.sqlite").string();
    const auto compare = RunCommand({"compare", "--db", database, "1", "2"});
    EXPECT_EQ(compare.status, 0) << compare.ErrText();
    EXPECT_EQ(Words(Lines(compare, "Output Loss  ")),
              (std::vector<std::string>{
                  "Output Loss Analyzer.SetOutputLoss (Frequency=1000), test step 1, loop 1 dB "
                  "-3.5000 - - - -",
                  "Output Loss Analyzer.SetOutputLoss (Frequency=1000), test step 2, loop 1 dB - "
                  "-3.5000 - - pass",
                  "Output Loss Analyzer.SetOutputLoss (Frequency=2000), test step 2, loop 2 dB - "
                  "-3.5000 - - pass",
                  "Output Loss Analyzer.SetOutputLoss (Frequency=3000), test step 2, loop 3 dB - "
                  "-3.5000 - - pass"}))
        << compare.OutText();
    const auto results = RunCommand({"results", "--db", database, "--csv"});
    EXPECT_EQ(results.status, 0) << results.ErrText();
    EXPECT_NE(results.OutText().find(",SetOutputLoss#1,result,Output Loss,dB,-3.5000,,,,,"
                                     "SetOutputLoss,,,\n"),
              std::string::npos)
        << results.OutText();
}

TEST_F(ResultsTest, ADamagedDatabaseIsRefusedBeforeAnythingIsWritten)
{
    const auto database = workspace_.Write("results/varnock.sqlite", "not a database\n");
    const auto run = RunToEnd(workspace_, workspace_.Write("sweep.yaml", Sweep("")));
    EXPECT_EQ(run.status, 2) << run.OutText();
    EXPECT_NE(run.ErrText().find("is not an SQLite database; it is left as it is"),
              std::string::npos)
        << run.ErrText();
    EXPECT_EQ(ReadText(database), "not a database\n");
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(workspace_.Results()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"varnock.sqlite"}) << "no run folder";
    EXPECT_TRUE(std::filesystem::is_empty(workspace_.Channels())) << "no host started";
}

// A database with the current version whose tables are not what they must
// be: refused by every reader and by a run before its first step, with exit
// status 2 and the fault named, and left as it is.
TEST_F(ResultsTest, ADatabaseOfTheWrongShapeIsRefusedByReadersAndRunsAlike)
{
    const auto procedure = workspace_.Write("sweep.yaml", Sweep(""));
    const auto first = RunToEnd(workspace_, procedure);
    ASSERT_EQ(first.status, 0) << first.OutText();
    const auto database = workspace_.Results() / "varnock.sqlite";
    struct Case
    {
        const char* sql;
        const char* fault;
    };
    const Case cases[] = {
        {"DROP TABLE runs; CREATE VIEW runs AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
         "SELECT x + 1 FROM n) SELECT x AS id, '' AS procedure, '' AS file, '' AS folder, '' AS "
         "started, '' AS finished, 0 AS exit_status, '' AS summary, '' AS verdict, '' AS "
         "station, '' AS operator, '' AS dut, '' AS loop_units FROM n ORDER BY x DESC",
         "'runs' is a view, not a table"},
        {"ALTER TABLE steps DROP COLUMN verdict", "table 'steps' lacks the column(s) verdict"},
    };
    const auto pristine = ReadText(database);
    for (const auto& c : cases)
    {
        {
            std::ofstream(database, std::ios::binary) << pristine;
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.sql;
            sqlite3_close(db);
        }
        const auto altered = ReadText(database);
        const std::vector<std::vector<std::string>> readers = {
            {"results", "--db", database.string()},
            {"report", first.RunFolder().string()},
            {"compare", "--db", database.string(), "1", "1"},
        };
        for (const auto& reader : readers)
        {
            const auto read = RunCommand(reader);
            EXPECT_EQ(read.status, 2) << reader[0] << ": " << c.fault;
            EXPECT_NE(read.ErrText().find(c.fault), std::string::npos) << read.ErrText();
        }
        const auto run = RunToEnd(workspace_, procedure);
        EXPECT_EQ(run.status, 2) << run.OutText();
        EXPECT_NE(run.ErrText().find(c.fault), std::string::npos) << run.ErrText();
        EXPECT_TRUE(std::filesystem::is_empty(workspace_.Channels())) << "no host started";
        EXPECT_EQ(ReadText(database), altered) << "left as it is";
    }
}

// Root runs these tests too, so nothing is made unwritable by its mode: the
// results folder is a regular file, or the database's name is a folder.
TEST_F(ResultsTest, AResultsFolderOrDatabaseThatCannotBeWrittenStopsTheRunBeforeItsFirstStep)
{
    struct Case
    {
        const char* what;
        void (*spoil)(const Workspace&);
        const char* message;
    };
    const Case cases[] = {
        {"results folder is a file", [](const Workspace& w) { w.Write("results", "a file\n"); },
         "cannot create the results folder"},
        {"database is a folder",
         [](const Workspace& w)
         { std::filesystem::create_directories(w.Results() / "varnock.sqlite"); },
         "is a folder, not a database"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Workspace own;
        c.spoil(own);
        const auto run = RunToEnd(own, own.Write("sweep.yaml", Sweep("")));
        EXPECT_EQ(run.status, 2) << run.OutText();
        EXPECT_NE(run.ErrText().find(c.message), std::string::npos) << run.ErrText();
        EXPECT_NE(run.ErrText().find(own.Results().string()), std::string::npos)
            << "names the path: " << run.ErrText();
        EXPECT_EQ(run.OutText().find("step 1 of"), std::string::npos) << run.OutText();
        EXPECT_TRUE(std::filesystem::is_empty(own.Channels())) << "no host started";
    }
}

TEST_F(ResultsTest, TwoRunsAndAReaderShareOneResultsFolder)
{
    const auto procedure =
        workspace_.Write("many.yaml", "blocks:\n  - { name: Analyzer, emulation: true }\nsteps:\n"
                                      "  - repeat: 300\n    steps:\n"
                                      "      - Analyzer.CheckOption: { OptionName: K18 }\n");
    ASSERT_EQ(RunToEnd(workspace_, procedure, {"--repeat", "1"}).status, 0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            while (!done)
            {
                const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
                db.Query("SELECT count(*) FROM steps");
                ++reads;
            }
        });
    RunnerProcess a(workspace_, procedure);
    RunnerProcess b(workspace_, procedure);
    const auto ra = a.Finish();
    const auto rb = b.Finish();
    done = true;
    reader.join();
    EXPECT_EQ(ra.status, 0) << ra.OutText() << ra.ErrText();
    EXPECT_EQ(rb.status, 0) << rb.OutText() << rb.ErrText();
    EXPECT_NE(ra.RunFolder(), rb.RunFolder());
    EXPECT_GT(reads.load(), 0);
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT count(*), sum(finished IS NOT NULL) FROM runs"), (Rows{{"3", "3"}}));
    EXPECT_EQ(db.Query("SELECT count(*) FROM steps WHERE outcome = 'passed'"), (Rows{{"900"}}));
}

// A file size limit (or a full disk) reached during the run ends it in
// order: the summary is printed and the run row is closed.
TEST_F(ResultsTest, AFileSizeLimitEndsTheRunWithItsSummaryAndItsRowClosed)
{
    // Every step writes a few hundred bytes to console.log and results.csv.
    const auto procedure = workspace_.Write(
        "many.yaml", "blocks:\n  - { name: Analyzer, emulation: true }\npaths:\n  P: { loss: 1 }\n"
                     "steps:\n  - Analyzer.Init\n  - repeat: 2000\n    steps:\n"
                     "      - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: 1000 }\n");
    // Create the database first: it must fit under the limit itself.
    ASSERT_EQ(RunToEnd(workspace_,
                       workspace_.Write("one.yaml", "blocks:\n  - { name: Analyzer, emulation: "
                                                    "true }\nsteps:\n  - Analyzer.Close\n"))
                  .status,
              0);
    const auto run = RunUnderFileSizeLimit(
        workspace_, 256, {procedure.string(), "--results", workspace_.Results().string()});
    EXPECT_EQ(run.status, 1) << run.OutText() << run.ErrText();
    EXPECT_NE(run.OutText().find("disk full or file size limit reached"), std::string::npos)
        << run.OutText();
    EXPECT_NE(run.OutText().find("verdict: ERROR"), std::string::npos) << run.OutText();
    EXPECT_NE(run.OutText().find("step(s) passed"), std::string::npos) << run.OutText();
    const ResultsDatabase db(workspace_.Results() / "varnock.sqlite");
    EXPECT_EQ(db.Query("SELECT exit_status, verdict FROM runs WHERE id = 2"),
              (Rows{{"1", "error"}}));
}

} // namespace
} // namespace E2E
