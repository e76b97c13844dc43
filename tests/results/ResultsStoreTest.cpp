// The results store: a run's folder, files and rows, migration of an
// earlier database, damage refused, verdicts of results and replies.
#include "runtime/results/ResultsStore.h"
#include "runtime/results/Database.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace Tollmark::Varnock::Runtime;

namespace
{

class ResultsStoreTest : public ResultsFolderTest
{
};

ResultRecord Result(const std::string& name, const std::string& value)
{
    return {{2, 7, 3, "Frequency=1920", "Analyzer"}, "TAG", "result", name, "dBm", value};
}

TEST_F(ResultsStoreTest, WritesFolderCsvAndDatabase)
{
    std::filesystem::path folder;
    {
        ResultsStore store(root_, "PA test/../x", "proc.yaml");
        folder = store.RunFolder();
        EXPECT_EQ(folder.parent_path(), root_) << "a procedure name never leaves the root";
        store.AppendConsole("hello");
        store.StepStarted({1, "Analyzer.Init", "Init", "{}", {1, 7, 0, "", "Analyzer"}, ""});
        store.AddResult(Result("Gain", "12.5"));
        store.AddResult(Result("odd, \"name\"", "1"));
        store.StepFinished(StepOutcome::Passed, "");
        store.AddTrace("AM_AM", "Pin;Pout\n1;2\n", {});
        store.AddTrace("AM_AM", "again\n", {});
        store.Finish(0, "1 step passed");
    }
    EXPECT_EQ(Read(folder / "console.log"), "hello\n");
    const auto csv = Read(folder / "results.csv");
    EXPECT_NE(csv.find(",2,7,3,Frequency=1920,Analyzer,TAG,result,Gain,dBm,12.5,,,,\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",\"odd, \"\"name\"\"\",dBm,1,,,,\n"), std::string::npos) << csv;
    EXPECT_EQ(Read(folder / "traces" / "AM_AM.csv"), "Pin;Pout\n1;2\n");
    EXPECT_EQ(Read(folder / "traces" / "AM_AM-2.csv"), "again\n");
    EXPECT_EQ(Query("SELECT exit_status, summary FROM runs"),
              std::vector<std::string>{"0|1 step passed"});
    EXPECT_EQ(Query("SELECT outcome, results.loop_number FROM steps JOIN results ON steps.id = "
                    "results.step_id WHERE name='Gain'"),
              std::vector<std::string>{"passed|3"});
}

TEST_F(ResultsStoreTest, RunsAccumulateAndAnUnfinishedStepKeepsItsResults)
{
    {
        ResultsStore first(root_, "p", "p.yaml");
        first.Finish(0, "");
    }
    {
        // A run that ends without finishing its step (the runtime was killed
        // or the host died) still has its results once the store is gone.
        ResultsStore second(root_, "p", "p.yaml");
        EXPECT_NE(second.RunFolder().filename(), "p") << "folders carry a timestamp";
        second.StepStarted({1, "Analyzer.Init", "Init", "{}", {}, ""});
        second.AddResult(Result("Gain", "1"));
    }
    EXPECT_EQ(Query("SELECT count(*) FROM runs"), std::vector<std::string>{"2"});
    EXPECT_EQ(Query("SELECT count(*) FROM results"), std::vector<std::string>{"1"});
}

// A database as varnock-run wrote it before limits and verdicts came.
std::string EarlierDatabase()
{
    std::ifstream in(RESULTS_FIXTURES_DIR "/earlier-database.sql");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(ResultsStoreTest, MigratesADatabaseOfTheEarlierVersionInPlace)
{
    std::filesystem::create_directories(root_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ / "varnock.sqlite").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, EarlierDatabase().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    {
        ResultsStore store(root_, "new", "new.yaml");
        EXPECT_EQ(store.RunId(), 2);
        store.Finish(0, "");
    }
    EXPECT_EQ(Query("PRAGMA user_version"), std::vector<std::string>{"4"});
    EXPECT_EQ(Query("SELECT count(*) FROM pragma_table_info('steps') WHERE name = 'label'"),
              std::vector<std::string>{"1"});
    // Nothing lost, numbers found in the text, the function taken from the description.
    EXPECT_EQ(Query("SELECT id, procedure, exit_status, summary, verdict FROM runs ORDER BY id"),
              (std::vector<std::string>{"1|old|0|1 step(s) passed, 0 failed|NULL", "2|new|0||"}));
    EXPECT_EQ(Query("SELECT name, value, number, verdict FROM results ORDER BY id"),
              (std::vector<std::string>{"Output Loss|-3.5000|-3.5|NULL", "Source|Q27|NULL|NULL"}));
    EXPECT_EQ(
        Query("SELECT description, function, outcome FROM steps"),
        std::vector<std::string>{"Analyzer.SetOutputLoss (Frequency=1000)|SetOutputLoss|passed"});
    EXPECT_EQ(Query("SELECT content FROM traces"), std::vector<std::string>{"Pin,Pout"});
    EXPECT_EQ(Query("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              (std::vector<std::string>{"results_name", "results_run", "runs_uuid", "steps_ordinal",
                                        "steps_run", "traces_run"}));
}

TEST_F(ResultsStoreTest, RefusesADamagedDatabaseAndLeavesItAsItIs)
{
    std::filesystem::create_directories(root_);
    const auto file = root_ / "varnock.sqlite";
    // A real database, then its second page overwritten.
    std::string damaged;
    {
        ResultsStore store(root_, "p", "p.yaml");
        store.StepStarted({1, "Analyzer.Init", "Init", "{}", {}, ""});
        for (int i = 0; i < 400; ++i)
            store.AddResult(Result("Gain " + std::to_string(i), std::string(100, 'x')));
        store.StepFinished(StepOutcome::Passed, "");
        store.Finish(0, "");
    }
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    damaged = Read(file);
    ASSERT_GT(damaged.size(), 3 * 4096u);
    for (std::size_t i = 4096 + 8; i < 2 * 4096; ++i)
        damaged[i] = static_cast<char>(0xA5);
    for (std::filesystem::directory_iterator it(root_), end; it != end; ++it)
        if (it->is_directory())
            std::filesystem::remove_all(it->path());

    const struct
    {
        const char* what;
        std::string content;
        const char* message;
    } cases[] = {
        {"not SQLite", "time,value\n1,2\n", "is not an SQLite database"},
        {"a damaged page", damaged, "fails its integrity check"},
    };
    for (const auto& c : cases)
    {
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        try
        {
            ResultsStore store(root_, "p", "p.yaml");
            ADD_FAILURE() << c.what << ": accepted";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        EXPECT_EQ(Read(file), c.content) << c.what << ": the file is never written";
        std::vector<std::filesystem::path> left;
        for (std::filesystem::directory_iterator it(root_), end; it != end; ++it)
            left.push_back(it->path().filename());
        EXPECT_EQ(left, std::vector<std::filesystem::path>{"varnock.sqlite"})
            << c.what << ": no run folder";
    }
}

// Batches of steps go into the database in short transactions, so runs of
// one station and an outside reader share the database.
TEST_F(ResultsStoreTest, TwoRunsAndAReaderShareOneDatabase)
{
    ResultsStore(root_, "first", "p.yaml").Finish(0, ""); // the database exists
    constexpr int kSteps = 300;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            sqlite3* db = nullptr;
            sqlite3_open((root_ / "varnock.sqlite").c_str(), &db);
            sqlite3_busy_timeout(db, 10000);
            while (!done)
            {
                // A reader that keeps its transaction open for a while.
                sqlite3_exec(db, "BEGIN; SELECT count(*) FROM results;", nullptr, nullptr, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                ++reads;
            }
            sqlite3_close(db);
        });
    const auto run = [this](const std::string& name)
    {
        ResultsStore store(root_, name, "p.yaml");
        for (int i = 1; i <= kSteps; ++i)
        {
            store.StepStarted(
                {i, "Analyzer.CheckOption", "CheckOption", "{}", {1, 1, 0, "", "A"}, ""});
            store.AddResult(Result("Gain", std::to_string(i)));
            store.StepFinished(StepOutcome::Passed, "");
        }
        store.Finish(0, "");
    };
    std::string failure;
    std::mutex failureMutex;
    std::vector<std::thread> runs;
    for (const char* name : {"a", "b"})
        runs.emplace_back(
            [&, name]
            {
                try
                {
                    run(name);
                }
                catch (const std::exception& e)
                {
                    std::lock_guard lock(failureMutex);
                    failure += e.what();
                }
            });
    for (auto& t : runs)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failure, "");
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(Query("SELECT procedure, count(s.id) FROM runs r LEFT JOIN steps s ON s.run_id = "
                    "r.id GROUP BY r.id ORDER BY r.procedure"),
              (std::vector<std::string>{"a|300", "b|300", "first|0"}));
    for (std::filesystem::directory_iterator it(root_), end; it != end; ++it)
        EXPECT_NE(it->path().extension(), ".journal") << "a run that ends leaves no journal";
}

TEST_F(ResultsStoreTest, LimitsJudgeResultsStepsAndTheRun)
{
    Limit gain;
    gain.result = "Gain";
    gain.min = 10;
    gain.max = 20;
    Limit perStep = gain;
    perStep.result = "EVM";
    perStep.step = 7;
    perStep.origin = "p.yaml:9:5";
    Limit never = gain;
    never.result = "ACLR";
    never.origin = "p.yaml:10:5";
    std::filesystem::path folder;
    {
        ResultsStore store(root_, "p", "p.yaml", {"bench-3", "ada", "PA-7", "", "", ""},
                           {gain, perStep, never});
        folder = store.RunFolder();
        store.StepStarted(
            {1, "Analyzer.Measure", "Measure", "{\"A\": \"1\"}", {1, 7, 1, "", "A"}, ""});
        store.AddResult(Result("Gain", "12.5"));
        EXPECT_EQ(store.StepFinished(StepOutcome::Passed, "", "{\"R\": \"ok\"}"),
                  Verdict::Inconclusive)
            << "EVM never came in step 7";
        store.StepStarted({2, "Analyzer.Measure", "Measure", "{}", {1, 7, 2, "", "A"}, ""});
        store.AddResult(Result("Gain", "25"));
        store.AddResult(Result("EVM", "nan"));
        EXPECT_EQ(store.StepFinished(StepOutcome::Passed, ""), Verdict::Fail);
        store.StepStarted({3, "Analyzer.Init", "Init", "{}", {1, 1, 0, "", "A"}, ""});
        EXPECT_EQ(store.StepFinished(StepOutcome::Failed, "no instrument"), Verdict::Error);
        EXPECT_EQ(store.Conclude(Verdict::None), Verdict::Error);
        store.Finish(1, "summary");
        const auto flagged = store.Flagged();
        ASSERT_EQ(flagged.size(), 5u);
        EXPECT_EQ(flagged[0].verdict, Verdict::Inconclusive);
        EXPECT_NE(flagged[0].text.find("EVM: no value"), std::string::npos) << flagged[0].text;
        EXPECT_NE(flagged[1].text.find("Gain = 25 dBm, limits 10 .. 20: above the high limit"),
                  std::string::npos)
            << flagged[1].text;
        EXPECT_EQ(flagged[3].verdict, Verdict::Error);
        EXPECT_NE(flagged[4].text.find("ACLR: no value"), std::string::npos) << flagged[4].text;
    }
    EXPECT_EQ(Query("SELECT step_id IS NULL OR step_id = 0, name, value, number, low_limit, "
                    "high_limit, verdict FROM results ORDER BY id"),
              (std::vector<std::string>{
                  "0|Gain|12.5|12.5|10.0|20.0|pass", "0|EVM||NULL|10.0|20.0|inconclusive",
                  "0|Gain|25|25.0|10.0|20.0|fail", "0|EVM|nan|NULL|10.0|20.0|inconclusive",
                  "1|ACLR||NULL|10.0|20.0|inconclusive"}));
    EXPECT_EQ(
        Query("SELECT step_index, parameters, reply, outcome, verdict FROM steps ORDER BY id"),
        (std::vector<std::string>{"1|{\"A\": \"1\"}|{\"R\": \"ok\"}|passed|inconclusive",
                                  "2|{}|{}|passed|fail", "3|{}|{}|failed|error"}));
    EXPECT_EQ(Query("SELECT station, operator, dut, verdict FROM runs"),
              std::vector<std::string>{"bench-3|ada|PA-7|error"});
    const auto csv = Read(folder / "results.csv");
    EXPECT_NE(csv.find(",Gain,dBm,12.5,10,20,pass,\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",EVM,dBm,nan,10,20,inconclusive,\n"), std::string::npos) << csv;
}

TEST_F(ResultsStoreTest, RepliesAndBlockErrorsJudgeTheStepAndItsLabelGoesWithIt)
{
    Limit noError;
    noError.reply = "ReplyMessage";
    noError.equals = "0,\"No error\"";
    noError.step = 4;
    noError.origin = "p.yaml:5:5";
    Limit count = noError;
    count.reply = "ErrorsCount";
    count.equals = "0";
    count.equalsNumber = 0;
    count.step.reset();
    const std::vector<std::string> ids = {"ReplyMessage"};
    std::filesystem::path folder;
    std::vector<FlaggedItem> flagged;
    {
        ResultsStore store(root_, "p", "p.yaml", {}, {noError, count});
        folder = store.RunFolder();
        const ResultContext at4{1, 4, 0, "", "A"};
        const struct
        {
            const char* what;
            std::vector<std::pair<std::string, std::string>> fields;
            const char* blockError; // "" for none
            Verdict verdict;
        } cases[] = {
            {"the expected reply", {{"ReplyMessage", "0,\"No error\""}}, "", Verdict::Pass},
            {"another reply", {{"ReplyMessage", "-222,\"Data out of range\""}}, "", Verdict::Fail},
            {"a reply without the field", {}, "", Verdict::Inconclusive},
            {"a block error",
             {{"ReplyMessage", "0,\"No error\""}},
             "File can not be opened. (x)",
             Verdict::Fail},
        };
        int index = 0;
        for (const auto& c : cases)
        {
            store.StepStarted({++index, "A.CheckErrors", "CheckErrors", "{}", at4, "errors"});
            store.JudgeReply(ids, c.fields);
            if (*c.blockError)
                store.FailStep(c.blockError);
            EXPECT_EQ(store.StepFinished(StepOutcome::Passed, ""), c.verdict) << c.what;
        }
        // Another step: the step-bound expectation does not apply, the other
        // has no field of its function to judge.
        store.StepStarted({++index, "A.Init", "Init", "{}", {1, 1, 0, "", "A"}, ""});
        store.JudgeReply(ids, {{"ReplyMessage", "Init Okay"}});
        EXPECT_EQ(store.StepFinished(StepOutcome::Passed, ""), Verdict::Pass);
        EXPECT_EQ(store.Conclude(Verdict::None), Verdict::Fail);
        flagged = store.Flagged();
        store.Finish(1, "summary");
    }
    EXPECT_EQ(Query("SELECT kind, name, value, verdict FROM results ORDER BY id"),
              (std::vector<std::string>{"reply|ReplyMessage|0,\"No error\"|pass",
                                        "reply|ReplyMessage|-222,\"Data out of range\"|fail",
                                        "reply|ReplyMessage||inconclusive",
                                        "reply|ReplyMessage|0,\"No error\"|pass",
                                        "reply|ErrorsCount||inconclusive"}))
        << "ErrorsCount: no step it applies to answered";
    EXPECT_EQ(Query("SELECT label, outcome, verdict, message FROM steps ORDER BY id"),
              (std::vector<std::string>{
                  "errors|passed|pass|", "errors|passed|fail|", "errors|passed|inconclusive|",
                  "errors|passed|fail|File can not be opened. (x)", "|passed|pass|"}));
    ASSERT_EQ(flagged.size(), 4u);
    EXPECT_EQ(flagged[0].text,
              "reply ReplyMessage = -222,\"Data out of range\", expected = \"0,\"No error\"\": "
              "\"-222,\"Data out of range\"\" is not \"0,\"No error\"\" (A.CheckErrors, test step "
              "4 errors)");
    EXPECT_EQ(flagged[1].text, "reply ReplyMessage: no value, expected = \"0,\"No error\"\" "
                               "(A.CheckErrors, test step 4 errors)");
    EXPECT_EQ(flagged[2].text, "A.CheckErrors, test step 4 errors: File can not be opened. (x)");
    EXPECT_EQ(flagged[3].text.rfind("reply ErrorsCount: no value, expected = 0 (p.yaml:5:5", 0), 0u)
        << flagged[3].text;
    const auto csv = Read(folder / "results.csv");
    EXPECT_NE(csv.find(",A,CheckErrors#4,reply,ReplyMessage,,\"-222,\"\"Data out of range\"\"\","
                       ",,fail,errors\n"),
              std::string::npos)
        << csv;
}

} // namespace

namespace
{

// A reader's statement that would never end is stopped at its time limit
// with a text that says so, and the connection stays usable.
TEST(DatabaseTimeLimit, AStatementPastItsLimitIsStoppedAndSaysSo)
{
    const auto file = std::filesystem::temp_directory_path() / "varnock-time-limit.sqlite";
    std::filesystem::remove(file);
    Database db(file, Database::Mode::ReadWrite);
    db.LimitStatementTime(std::chrono::milliseconds(50));
    const std::string endless =
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n";
    for (int round = 0; round < 2; ++round) // a statement used again gets its own time
        try
        {
            db.Prepare(endless).Step();
            ADD_FAILURE() << "the endless query ended";
        }
        catch (const DatabaseError& e)
        {
            EXPECT_NE(std::string(e.what()).find("ran longer than its time limit of 50 ms"),
                      std::string::npos)
                << e.what();
        }
    EXPECT_THROW(db.Execute(endless), DatabaseError);
    auto& quick = db.Prepare("SELECT 41 + 1");
    ASSERT_TRUE(quick.Step());
    EXPECT_EQ(quick.Int(0), 42);
    std::filesystem::remove(file);
}

} // namespace
