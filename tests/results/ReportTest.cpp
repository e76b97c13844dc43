// The report as a file: what the database holds is shown as text, and the
// report is written only into a file it made itself.
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/SvgPlot.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

class ReportTest : public ResultsFolderTest
{
protected:
    // A finished run of two loop steps with a limit, a failing result and a trace.
    std::filesystem::path MakeRun()
    {
        Limit gain;
        gain.result = "Gain";
        gain.max = 20;
        std::filesystem::path folder;
        ResultsStore store(root_, "pa", "pa.yaml",
                           {"bench-1", "ada", "PA-1", "Frequency=MHz", "", ""}, {gain});
        folder = store.RunFolder();
        run_ = store.RunId();
        for (int i = 0; i < 2; ++i)
        {
            const ResultContext context{1, 3, static_cast<std::uint32_t>(i + 1),
                                        "Frequency=" + std::to_string(1920 + 30 * i), "Analyzer"};
            store.StepStarted({i + 1, "Analyzer.Measure", "Measure", "{}", context, ""});
            store.AddResult({context, "Measure#3", "result", "Gain", "dB", i ? "25" : "15"});
            store.AddTrace("AM_AM", "Pin [dBm],Pout [dBm]\n-20,5\n-10,14.5\n0,18\n", context);
            store.StepFinished(i ? StepOutcome::Failed : StepOutcome::Passed, i ? "bad" : "");
        }
        store.Finish(1, "1 step(s) passed, 1 failed", store.Conclude(Verdict::None));
        return folder;
    }

    std::int64_t run_ = 0;
};

// Every text column of every table of the run, markup; the loop values and
// the trace keep their shape, so that plots are drawn from markup as well.
TEST_F(ReportTest, EveryTextOfTheDatabaseIsShownAsText)
{
    const auto folder = MakeRun();
    const std::string markup = "<img src=x onerror=alert(1)>\"'&";
    for (const char* table : {"runs", "steps", "results", "traces"})
        for (const auto& column : Query(std::string("SELECT name FROM pragma_table_info('") +
                                        table + "') WHERE type = 'TEXT'"))
        {
            std::string value = "'" + std::string("<img src=x onerror=alert(1)>\"''&") + "'";
            if (column == "loop_values")
                value = "'<q onclick>=' || id";
            else if (column == "loop_units")
                value = "'<q onclick>=<u>'";
            else if (column == "content")
                value = "'<b>Pin</b> [<u>],<s>Pout</s>\n1,2\n3,4\n'";
            Query(std::string("UPDATE ") + table + " SET " + column + " = " + value);
        }
    ASSERT_EQ(Query("SELECT verdict FROM runs"), std::vector<std::string>{markup});

    WriteReport(root_ / "varnock.sqlite", run_, folder);
    const auto html = Read(folder / "report.html");
    for (const char* raw : {"<img", "<q ", "<b>", "<u>", "<s>", "onerror=alert(1)>\""})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    const auto shown = EscapeHtml(markup);
    EXPECT_NE(html.find("<span class=\"verdict\">" + shown + "</span>"), std::string::npos)
        << "an unknown verdict is text in a badge of no colour";
    EXPECT_EQ(html.find("class=\"r-" + markup.substr(0, 4)), std::string::npos);
    EXPECT_NE(html.find("data-plot=\"loop:" + shown), std::string::npos) << "a loop plot";
    EXPECT_NE(html.find("data-plot=\"trace:" + shown), std::string::npos) << "a trace plot";
}

// Someone who can write into the run folder places links at the report's
// names, to a file outside it.
TEST_F(ReportTest, ALinkAtTheReportsNamesIsReplacedNotWrittenThrough)
{
    const auto folder = MakeRun();
    const auto outside = root_ / "outside.txt";
    std::ofstream(outside) << "not the report";
    for (const char* name : {"report.html.part", "report.html"})
    {
        std::filesystem::remove(folder / "report.html");
        std::filesystem::create_symlink(outside, folder / name);
        WriteReport(root_ / "varnock.sqlite", run_, folder);
        EXPECT_EQ(Read(outside), "not the report") << name;
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "report.html")) << name;
        EXPECT_EQ(Read(folder / "report.html").rfind("<!DOCTYPE html>", 0), 0u) << name;
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(folder / "report.html.part")))
            << name;
    }
}

TEST_F(ReportTest, ATraceTakesAnotherNameThanALinkPlacedAtItsOwn)
{
    const auto outside = root_ / "outside.csv";
    ResultsStore store(root_, "pa", "pa.yaml");
    std::filesystem::create_symlink(outside, store.RunFolder() / "traces" / "AM_AM.csv");
    const auto file = store.AddTrace("AM_AM", "Pin,Pout\n1,2\n", {});
    EXPECT_EQ(file.filename(), "AM_AM-2.csv");
    EXPECT_EQ(Read(file), "Pin,Pout\n1,2\n");
    EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing written through the link";
    store.Finish(0, "");
}

} // namespace
