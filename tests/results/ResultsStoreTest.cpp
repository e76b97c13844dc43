#include "runtime/results/ResultsStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

using namespace Varnock::Runtime;

namespace
{

class ResultsStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = std::filesystem::temp_directory_path() /
                ("varnock-results-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::vector<std::string> Query(const std::string& sql)
    {
        sqlite3* db = nullptr;
        sqlite3_open((root_ / "varnock.sqlite").c_str(), &db);
        std::vector<std::string> rows;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int n, char** values, char**)
            {
                std::string row;
                for (int i = 0; i < n; ++i)
                {
                    row += i ? "|" : "";
                    row += values[i] ? values[i] : "NULL";
                }
                static_cast<std::vector<std::string>*>(out)->push_back(row);
                return 0;
            },
            &rows, nullptr);
        sqlite3_close(db);
        return rows;
    }

    std::filesystem::path root_;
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
        const auto step = store.StepStarted(1, "Analyzer.Init", {1, 7, 0, "", "Analyzer"});
        store.AddResult(Result("Gain", "12.5"));
        store.AddResult(Result("odd, \"name\"", "1"));
        store.StepFinished(step, StepOutcome::Passed, "");
        store.AddTrace("AM_AM", "Pin;Pout\n1;2\n", {});
        store.AddTrace("AM_AM", "again\n", {});
        store.Finish(0, "1 step passed");
    }
    EXPECT_EQ(Read(folder / "console.log"), "hello\n");
    const auto csv = Read(folder / "results.csv");
    EXPECT_NE(csv.find(",2,7,3,Frequency=1920,Analyzer,TAG,result,Gain,dBm,12.5\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",\"odd, \"\"name\"\"\",dBm,1\n"), std::string::npos) << csv;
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
        second.StepStarted(1, "Analyzer.Init", {});
        second.AddResult(Result("Gain", "1"));
    }
    EXPECT_EQ(Query("SELECT count(*) FROM runs"), std::vector<std::string>{"2"});
    EXPECT_EQ(Query("SELECT count(*) FROM results"), std::vector<std::string>{"1"});
}

} // namespace
