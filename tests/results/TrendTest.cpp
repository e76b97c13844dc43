// The trend of a procedure across its runs, read once per backend (a
// station's database and a results server holding the same runs).
#include "runtime/results/Trend.h"
#include "runtime/results/ResultPages.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/Schema.h"
#include "tests/results/ArchiveBackends.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Writes runs into a results database, reads them back as a trend and checks the matched results
// and the page made from them. Run stores one run through ResultsStore, and ThreeRuns calls it in
// a fixed order that decides the run ids the tests expect. The tests then open the file through
// the backend given as parameter, pass the archive to ReadTrend, and compare the output of Lines
// or search the page of RenderTrendPage. PatternTest needs no database and checks the wildcard
// matching alone.
class TrendTest : public ResultsFolderTest,
                  public ::testing::WithParamInterface<ArchiveBackends::Backend>
{
protected:
    struct Measured
    {
        unsigned testStepId;
        std::string label;
        // The value stays text, so the tests can expect "-46.0" back with its zero.
        std::string name, value;
    };

    // One run of `file` on `dut`: each measurement a ReadPxdB step at 1920 MHz,
    // judged by EVM <= 3, with a timing beside it.
    void Run(const std::string& procedure, const std::string& file, const std::string& dut,
             const std::vector<Measured>& measured)
    {
        // The only limit names EVM, so an ACLR1 result gets no verdict and Lines prints it without
        // a slash.
        Limit evm;
        evm.result = "EVM";
        evm.max = 3;
        ResultsStore store(root_, procedure, file, {"bench-1", "ada", dut, "Frequency=MHz", "", ""},
                           {evm});
        int index = 0;
        for (const auto& m : measured)
        {
            const ResultContext context{1, m.testStepId, 1, "Frequency=1920", "Analyzer"};
            // A step is started before its results are added and finished after them; the store is
            // finished once, after the last step.
            store.StepStarted({++index, "Analyzer.ReadPxdB (Frequency=1920)", "ReadPxdB", "{}",
                               context, m.label});
            // Measurements with the same step id share a tag: EVM and ACLR1 of step 5 are both
            // under "ReadPxdB#5".
            const auto tag = "ReadPxdB#" + std::to_string(m.testStepId);
            store.AddResult(
                {context, tag, "result", m.name, m.name == "EVM" ? "%" : "dBc", m.value});
            // The kind "timing" sets this apart from the "result" above, and the trend is expected
            // to leave it out.
            store.AddResult({context, tag, "timing", "Read Time", "ms", "12.5"});
            // The outcome of the step is separate from the verdict on its value: an EVM of 3.5
            // fails its limit in a step that passed.
            store.StepFinished(StepOutcome::Passed, "");
        }
        store.Finish(0, "");
    }

    // Three runs of PA, the last of a changed file whose steps moved, and one
    // of another procedure.
    void ThreeRuns()
    {
        Run("PA", "pa.yaml", "PA-0001",
            {{3, "", "EVM", "3.5"},
             {5, "after_dpd", "EVM", "0.7"},
             {5, "after_dpd", "ACLR1", "-45.6"}});
        Run("PA", "pa.yaml", "PA-0002",
            {{3, "", "EVM", "3.4"},
             {5, "after_dpd", "EVM", "0.8"},
             {5, "after_dpd", "ACLR1", "-45.1"}});
        // This run takes id 3 in the same database, which is why the runs of PA are expected as 1,
        // 2 and 4.
        Run("Health", "health.yaml", "PA-0002", {{1, "", "EVM", "9"}});
        // Here the steps are 4 and 6 instead of 3 and 5. The results can still be matched because
        // function, label, loop value and name are unchanged.
        Run("PA", "pa-v2.yaml", "QA-0003",
            {{4, "", "EVM", "3.6"},
             {6, "after_dpd", "EVM", "0.6"},
             {6, "after_dpd", "ACLR1", "-46.0"}});
    }

    // "title: run=value/verdict ..." per result.
    static std::vector<std::string> Lines(const Trend& trend)
    {
        std::vector<std::string> lines;
        for (const auto& result : trend.results)
        {
            std::string line = result.Title() + ":";
            // An entry holds an index into trend.runs, not a run id: in the unfiltered trend of
            // PA, index 2 is run 4.
            for (const auto& entry : result.entries)
                line += " " + std::to_string(trend.runs[entry.run].id) + "=" + entry.result.value +
                        (entry.result.verdict.empty() ? "" : "/" + entry.result.verdict);
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_P(TrendTest, ResultsAreMatchedAcrossRunsByNameFunctionAndLabel)
{
    ThreeRuns();
    const auto archive = GetParam().open(root_ / "varnock.sqlite").Trend();
    const struct
    {
        const char* what;
        // The first field is a pattern for the result name, the second for the DUT. An empty field
        // filters nothing, although MatchesPattern finds no match between an empty pattern and
        // "x". With "PA-*" run 4 drops out, as its DUT is QA-0003.
        TrendFilter filter;
        std::vector<std::string> lines;
    } cases[] = {
        {"every result of PA; the moved steps still match; timings left out",
         {},
         {"EVM (ReadPxdB, Frequency=1920): 1=3.5/fail 2=3.4/fail 4=3.6/fail",
          "EVM (ReadPxdB after_dpd, Frequency=1920): 1=0.7/pass 2=0.8/pass 4=0.6/pass",
          "ACLR1 (ReadPxdB after_dpd, Frequency=1920): 1=-45.6 2=-45.1 4=-46.0"}},
        {"one result by name",
         {"ACLR1", ""},
         {"ACLR1 (ReadPxdB after_dpd, Frequency=1920): 1=-45.6 2=-45.1 4=-46.0"}},
        {"a pattern of DUTs",
         {"EV?", "PA-*"},
         {"EVM (ReadPxdB, Frequency=1920): 1=3.5/fail 2=3.4/fail",
          "EVM (ReadPxdB after_dpd, Frequency=1920): 1=0.7/pass 2=0.8/pass"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(ReadTrend(archive, "PA", c.filter)), c.lines) << c.what;

    const auto trend = ReadTrend(archive, "PA", {});
    // There is one entry per run. This must stop the test on failure, since the entries are
    // indexed below.
    ASSERT_EQ(trend.procedureChanges.size(), 3u);
    EXPECT_EQ(trend.procedureChanges[1], "");
    // A search backwards from position 0 can only match at the start, so this tests the beginning
    // of the note.
    EXPECT_EQ(trend.procedureChanges[2].rfind("the runs are of procedure files of one name: A ", 0),
              0u)
        << trend.procedureChanges[2];
    EXPECT_NE(trend.procedureChanges[2].find("pa-v2.yaml"), std::string::npos);
    // A filter that matches no DUT gives a trend without runs, while an unknown procedure throws.
    EXPECT_TRUE(ReadTrend(archive, "PA", {"", "XX-*"}).runs.empty());
    EXPECT_THROW(ReadTrend(archive, "Nothing", {}), std::runtime_error);

    // The title is passed separately from the trend, here with angle brackets to see them escaped.
    const auto page = RenderTrendPage("PA <1>", trend);
    // The plot key is function, label and result name joined by colons, so a result without a
    // label has two colons in a row.
    EXPECT_NE(page.find("data-plot=\"trend:ReadPxdB::EVM\" data-points=\"3\""), std::string::npos);
    EXPECT_NE(page.find("data-plot=\"trend:ReadPxdB:after_dpd:ACLR1\" data-points=\"3\""),
              std::string::npos);
    EXPECT_NE(page.find("class=\"limit\""), std::string::npos) << "EVM's limit is drawn";
    EXPECT_NE(page.find("Trend of PA &lt;1&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST_P(TrendTest, ADatabaseOfAnEarlierVersionIsReadOnceMigratedWithItsMissingFieldsEmpty)
{
    std::filesystem::create_directories(root_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ / "varnock.sqlite").c_str(), &db), SQLITE_OK);
    const auto earlier = Read(RESULTS_FIXTURES_DIR "/earlier-database.sql");
    ASSERT_EQ(sqlite3_exec(db, earlier.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    // The connection is closed before the file is read, so that the bytes kept for comparison are
    // its final state.
    sqlite3_close(db);
    const auto before = Read(root_ / "varnock.sqlite");
    try
    {
        // The constructor has to throw; the next line is reached only if it accepted the file.
        RunArchive refused(root_ / "varnock.sqlite");
        ADD_FAILURE() << "a reader of an earlier schema";
    }
    catch (const DatabaseError& e)
    {
        EXPECT_NE(std::string(e.what()).find("has schema version 0; this varnock-run reads "
                                             "version 4 and a reader never migrates one: "
                                             "`varnock-run db migrate --db "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Read(root_ / "varnock.sqlite"), before) << "a reader never writes";
    {
        // The inner scope closes the writing connection before a backend opens the file for
        // reading.
        Database station(root_ / "varnock.sqlite", Database::Mode::ReadWrite);
        PrepareSchema(station); // what `db migrate --db` and the next run do
    }
    const auto archive = GetParam().open(root_ / "varnock.sqlite").Trend();
    const auto trend = ReadTrend(archive, "old", {});
    ASSERT_EQ(trend.runs.size(), 1u);
    EXPECT_EQ(trend.runs[0].dut, "");
    // A result that is text, such as Q27, gets an entry like a number does. Neither line has a
    // slash, as no verdict is stored.
    EXPECT_EQ(Lines(trend),
              (std::vector<std::string>{"Output Loss (SetOutputLoss, Frequency=1000): 1=-3.5000",
                                        "Source (SetOutputLoss, Frequency=1000): 1=Q27"}));
    EXPECT_NO_THROW(RenderTrendPage("old", trend));
}

// Runs each TEST_P above once per backend; without this they would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(Backends, TrendTest, ::testing::ValuesIn(ArchiveBackends::kBackends),
                         ArchiveBackends::NameOf);

TEST(PatternTest, StarAndQuestionMarkMatchAndNothingElseDoes)
{
    // A pattern has to cover the whole text, so "P?" does not match "PAX". A dot stands for
    // itself, unlike in a regular expression. In "aXbYbZc" the second star has to take "YbZ",
    // going past a further b to reach the final c.
    const struct
    {
        const char *pattern, *text;
        bool matches;
    } cases[] = {
        {"PA-*", "PA-0042", true},     {"PA-*", "QA-0042", false},
        {"*42", "PA-0042", true},      {"P?-0042", "PA-0042", true},
        {"P?", "PAX", false},          {"*", "", true},
        {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},
        {"PA.0042", "PA-0042", false}, {"", "x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

} // namespace
