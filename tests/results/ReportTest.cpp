// The report as a file: what the database holds is shown as text, and the
// report is written only into a file it made itself.
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunSetup.h"
#include "runtime/results/SvgPlot.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Checks the report file and the setup files beside it without a browser. The report tests record
// a run, with MakeRun or a store of their own, change the database or the run folder where the
// case needs it, then call WriteReport and search report.html for exact markup. WriteReport finds
// the run by its id, so run_ has to be set by the recording code first. The remaining tests cover
// the naming of trace files and the way limits and instruments survive being written and read
// back.
class ReportTest : public ResultsFolderTest
{
protected:
    // A finished run of two loop steps with a limit, a failing result and a trace.
    std::filesystem::path MakeRun()
    {
        Limit gain;
        gain.result = "Gain";
        // With 20 as the maximum, the first step's 15 passes and the second step's 25 fails.
        gain.max = 20;
        std::filesystem::path folder;
        // A local of this method, so the store is gone before the caller alters the database or
        // writes the report.
        ResultsStore store(root_, "pa", "pa.yaml",
                           {"bench-1", "ada", "PA-1", "Frequency=MHz", "", ""}, {gain});
        folder = store.RunFolder();
        run_ = store.RunId();
        for (int i = 0; i < 2; ++i)
        {
            // Gives loop 1 at 1920 and loop 2 at 1950, two x values for a loop plot.
            const ResultContext context{1, 3, static_cast<std::uint32_t>(i + 1),
                                        "Frequency=" + std::to_string(1920 + 30 * i), "Analyzer"};
            store.StepStarted({i + 1, "Analyzer.Measure", "Measure", "{}", context, ""});
            store.AddResult({context, "Measure#3", "result", "Gain", "dB", i ? "25" : "15"});
            store.AddTrace("AM_AM", "Pin [dBm],Pout [dBm]\n-20,5\n-10,14.5\n0,18\n", context);
            store.StepFinished(i ? StepOutcome::Failed : StepOutcome::Passed, i ? "bad" : "");
        }
        // The verdict is worked out by Conclude before Finish stores it.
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
    // The columns are taken from the table's own definition, so a text column added later is
    // covered without a change here. The UPDATE has no WHERE and changes the rows of both steps.
    for (const char* table : {"runs", "steps", "results", "traces"})
        for (const auto& column : Query(std::string("SELECT name FROM pragma_table_info('") +
                                        table + "') WHERE type = 'TEXT'"))
        {
            // SQL writes a quote inside a text as two, so what is stored equals markup with its
            // single quote. Columns that a plot is drawn from need a form that still parses: the
            // loop values end in the row's id, which gives a numeric value that differs from row
            // to row.
            std::string value = "'" + std::string("<img src=x onerror=alert(1)>\"''&") + "'";
            if (column == "loop_values")
                value = "'<q onclick>=' || id";
            else if (column == "loop_units")
                value = "'<q onclick>=<u>'";
            else if (column == "content")
                value = "'<b>Pin</b> [<u>],<s>Pout</s>\n1,2\n3,4\n'";
            Query(std::string("UPDATE ") + table + " SET " + column + " = " + value);
        }
    // Makes sure the updates took effect; otherwise the searches below would pass on an ordinary
    // report.
    ASSERT_EQ(Query("SELECT verdict FROM runs"), std::vector<std::string>{markup});

    WriteReport(root_ / "varnock.sqlite", run_, folder);
    const auto html = Read(folder / "report.html");
    // The words onerror=alert(1) may appear as text, so the last entry looks for them together
    // with a raw ">" and quote.
    for (const char* raw : {"<img", "<q ", "<b>", "<u>", "<s>", "onerror=alert(1)>\""})
        EXPECT_EQ(html.find(raw), std::string::npos) << raw;
    const auto shown = EscapeHtml(markup);
    EXPECT_NE(html.find("<span class=\"verdict\">" + shown + "</span>"), std::string::npos)
        << "an unknown verdict is text in a badge of no colour";
    // The first four characters are "<img": a verdict the report does not know must not become
    // part of a class name.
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
    // The first pass puts the link at the temporary name, the second at the report's own name.
    for (const char* name : {"report.html.part", "report.html"})
    {
        // The first pass leaves a report behind, and create_symlink throws when the name is taken.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(folder / "report.html");
        std::filesystem::create_symlink(outside, folder / name);
        WriteReport(root_ / "varnock.sqlite", run_, folder);
        EXPECT_EQ(Read(outside), "not the report") << name;
        EXPECT_FALSE(std::filesystem::is_symlink(folder / "report.html")) << name;
        // rfind from position 0 matches at the start alone, so the new file must begin with the
        // doctype.
        EXPECT_EQ(Read(folder / "report.html").rfind("<!DOCTYPE html>", 0), 0u) << name;
        // symlink_status looks at the name itself and not at a link's target, so a leftover link
        // would count as existing whatever it points to.
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(folder / "report.html.part")))
            << name;
    }
}

TEST_F(ReportTest, ATraceTakesAnotherNameThanALinkPlacedAtItsOwn)
{
    const auto outside = root_ / "outside.csv";
    ResultsStore store(root_, "pa", "pa.yaml");
    // The target does not exist, so a check that follows links would take the name AM_AM.csv for
    // free; the link itself has to be noticed.
    std::filesystem::create_symlink(outside, store.RunFolder() / "traces" / "AM_AM.csv");
    const auto file = store.AddTrace("AM_AM", "Pin,Pout\n1,2\n", {});
    EXPECT_EQ(file.filename(), "AM_AM-2.csv");
    EXPECT_EQ(Read(file), "Pin,Pout\n1,2\n");
    // exists follows the link's target path, which would be a file by now if the trace had gone
    // through the link.
    EXPECT_FALSE(std::filesystem::exists(outside)) << "nothing written through the link";
    store.Finish(0, "");
}

// What setup.json keeps of the limits reads back as limits that apply to the
// same results, equals, matches, steps and loop values included.
TEST_F(ReportTest, TheSetupFileReadsBackItsLimitsGeneratorPathsAndInstruments)
{
    // No store is opened in this test, so nothing else would make the folder.
    std::filesystem::create_directories(root_);
    RunSetup setup;
    setup.generator = {{"TMGeneratorPow", "-10", "procedure"}, {"WvName", "a \"b\"\n", "default"}};
    setup.generatorChanges = {{"pa.yaml:9:5", "TMGeneratorPow=${Drive}"}};
    setup.paths = {{"CABLE_A", "table", "cable_a.csv", "700 .. 2700 MHz"}};
    Limit band, text, number, reply;
    band.result = "ACLR1_Low";
    band.min = -60;
    band.max = -45.5;
    band.unit = "dBc";
    band.step = 28;
    band.stepName = "after_dpd";
    band.where = {{"Frequency", "1950"}, {"Drive", "5"}};
    text.result = "ACLR Source";
    // Set but empty, which is not the same as unset; the difference must survive the file.
    text.equals = "";
    number.result = "Errors";
    // The text and the number are separate fields, so "0.000" keeps its decimals next to the value
    // 0.
    number.equals = "0.000";
    number.equalsNumber = 0;
    number.block = "Analyzer";
    reply.reply = "ReplyMessage";
    // Quotes and a backslash, which have to be escaped in JSON and restored on reading.
    reply.matches = "0,\"No error\"\\s*";
    setup.limits = {band, text, number, reply};
    WriteRunSetup(root_, setup);
    WriteInstruments(root_, {{"Analyzer", "TCPIP::h::hislip0", "Tollmark,ZR9", "Q27,\"K18\""}});

    // One call gathers what the two writers above put into separate files.
    const auto read = ReadRunSetup(root_);
    ASSERT_TRUE(read.found);
    ASSERT_EQ(read.generator.size(), 2u);
    EXPECT_EQ(read.generator[1].value, "a \"b\"\n");
    EXPECT_EQ(read.generatorChanges.at(0).settings, "TMGeneratorPow=${Drive}");
    EXPECT_EQ(read.paths.at(0).range, "700 .. 2700 MHz");
    ASSERT_EQ(read.instruments.size(), 1u);
    EXPECT_EQ(read.instruments[0].options, "Q27,\"K18\"");
    ASSERT_EQ(read.limits.size(), setup.limits.size());
    // Equal descriptions alone do not show that a limit still picks the same results, so the step,
    // loop values, block and reply kind are tried with LimitApplies below.
    for (std::size_t i = 0; i < setup.limits.size(); ++i)
        EXPECT_EQ(DescribeLimit(read.limits[i]), DescribeLimit(setup.limits[i])) << i;
    // The limit asks for Frequency 1950 and the loop value reads 1950.0; they have to count as
    // equal, so the comparison is by number.
    const ResultPlace at1950{"Analyzer", 28, "Frequency=1950.0;Drive=5"};
    EXPECT_TRUE(LimitApplies(read.limits[0], "ACLR1_Low", at1950));
    EXPECT_FALSE(LimitApplies(read.limits[0], "ACLR1_Low", {"Analyzer", 27, at1950.loopValues}));
    // Fails on two counts: the frequency differs and Drive is absent.
    EXPECT_FALSE(LimitApplies(read.limits[0], "ACLR1_Low", {"Analyzer", 28, "Frequency=1920"}));
    EXPECT_TRUE(read.limits[1].equals.has_value()) << "an empty text to equal";
    EXPECT_FALSE(LimitApplies(read.limits[2], "Errors", {"Other", 1, ""}));
    // The last argument says that the name is a reply field; this limit was set with reply and not
    // with result.
    EXPECT_TRUE(LimitApplies(read.limits[3], "ReplyMessage", {"Analyzer", 3, ""}, true));
}

// A run of an earlier version has neither file; a damaged one is left out.
TEST_F(ReportTest, AHeaderWithoutItsSetupFilesSaysSo)
{
    // In the last case the files are readable but their lists are empty, and that counts as
    // recorded: "Not recorded." must then be absent, while the other three cases must show it.
    const struct
    {
        const char* what;
        const char* setup; // nullptr: no file
        const char* instruments;
        bool recorded;
    } cases[] = {
        {"an earlier version's folder", nullptr, nullptr, false},
        {"damaged files", "{\"generator\": [", "\x01\x02", false},
        {"files of other shapes", "[1, 2]", "{\"instruments\": 3}", false},
        {"empty lists", "{\"generator\": [], \"paths\": [], \"limits\": []}",
         "{\"instruments\": []}", true},
    };
    for (const auto& c : cases)
    {
        // The setup files are placed after the run is recorded and before the report is made, so
        // the report finds exactly what the case describes.
        const auto folder = MakeRun();
        if (c.setup)
            std::ofstream(folder / kSetupFile) << c.setup;
        if (c.instruments)
            std::ofstream(folder / kInstrumentsFile) << c.instruments;
        WriteReport(root_ / "varnock.sqlite", run_, folder);
        const auto html = Read(folder / "report.html");
        EXPECT_NE(html.find("No instrument answered *IDN?"), std::string::npos) << c.what;
        EXPECT_EQ(html.find("Not recorded.") != std::string::npos, !c.recorded) << c.what;
        // Without the limits of its setup, the summary goes by the bounds recorded.
        EXPECT_NE(html.find("<td>Gain</td><td>&lt;= 20 dB</td>"), std::string::npos) << c.what;
        // Removes the database as well, so the next case starts with a new one.
        std::filesystem::remove_all(root_);
    }
}

// A DPD update repeated three times at each of two frequencies: a plot of the
// result against its occurrence, a series per frequency.
TEST_F(ReportTest, AResultMeasuredSeveralTimesInAnIterationIsPlottedByOccurrence)
{
    std::filesystem::path folder;
    {
        ResultsStore store(root_, "dpd", "dpd.yaml",
                           {"bench-1", "ada", "PA-1", "Frequency=MHz", "", ""});
        folder = store.RunFolder();
        run_ = store.RunId();
        int index = 0;
        // Frequency is the outer loop, giving six steps in the order 1920 three times, then 1950
        // three times.
        for (const char* frequency : {"1920", "1950"})
            for (std::uint32_t update = 1; update <= 3; ++update)
            {
                // Test step 7 and the loop values stay the same over three updates and the third
                // number alone changes, so the updates form one series per frequency.
                const ResultContext context{1, 7, update, std::string("Frequency=") + frequency,
                                            "Analyzer"};
                store.StepStarted({++index, "Analyzer.ExecuteQ27WithUpdate", "ExecuteQ27WithUpdate",
                                   "{}", context, ""});
                // Gives -35, -40 and -45 for the three updates, written by to_string with six
                // decimals.
                store.AddResult({context, "ExecuteQ27WithUpdate#7", "result", "ACLR1_Low", "dBc",
                                 std::to_string(-30.0 - 5.0 * update)});
                store.StepFinished(StepOutcome::Passed, "");
            }
        store.Finish(0, "6 step(s) passed, 0 failed", store.Conclude(Verdict::None));
    }
    WriteReport(root_ / "varnock.sqlite", run_, folder);
    const auto html = Read(folder / "report.html");
    const auto at = html.find("data-plot=\"convergence:Analyzer:7:ACLR1_Low\"");
    ASSERT_NE(at, std::string::npos) << html;
    // Ends at the plot's own closing tag, so a series of another plot cannot satisfy the checks.
    const auto svg = html.substr(at, html.find("</svg>", at) - at);
    for (const char* series : {"data-series=\"Frequency=1920 MHz\" data-points=\"3\"",
                               "data-series=\"Frequency=1950 MHz\" data-points=\"3\""})
        EXPECT_NE(svg.find(series), std::string::npos) << series << "\n" << svg;
    EXPECT_NE(svg.find(">occurrence in the loop iteration</text>"), std::string::npos);
}

// A health check outside any loop: a result read before and after a step
// gets its Δ row, and one read three times in a repeat its occurrence plot.
TEST_F(ReportTest, ResultsOutsideLoopsGetTheirDeltaAndOccurrences)
{
    std::filesystem::path folder;
    {
        ResultsStore store(root_, "health", "health.yaml");
        folder = store.RunFolder();
        run_ = store.RunId();
        int index = 0;
        // Raises index on each call, so the three repeats of test step 3 are stored as separate
        // steps.
        const auto step =
            [&](std::uint32_t testStep, std::uint32_t loop, const char* label, const char* value)
        {
            const ResultContext context{1, testStep, loop, "", "Analyzer"};
            store.StepStarted({++index, "Analyzer.ReadPower", "ReadPower", "{}", context, label});
            store.AddResult({context, "ReadPower#" + std::to_string(testStep), "result", "Power",
                             "dBm", value});
            store.StepFinished(StepOutcome::Passed, "");
        };
        // Loop number 0 marks the single steps; the repeats below count from 1, also with empty
        // loop values.
        step(2, 0, "cold", "10.25");
        for (std::uint32_t i = 1; i <= 3; ++i)
            step(3, i, "", i == 3 ? "10.5" : "10.4");
        step(4, 0, "warm", "10.75");
        store.Finish(0, "", store.Conclude(Verdict::None));
    }
    WriteReport(root_ / "varnock.sqlite", run_, folder);
    const auto html = Read(folder / "report.html");
    EXPECT_NE(html.find("data-plot=\"convergence:Analyzer:3:Power\""), std::string::npos);
    // Test step 3 is represented by its last reading, 10.5, and not by the two 10.4 before it. The
    // difference is the last column minus the first, 10.75 - 10.25, written as 0.50 with the two
    // decimals of those values.
    EXPECT_NE(html.find("<td class=\"num\">10.25</td><td class=\"num\">10.5</td>"
                        "<td class=\"num\">10.75</td><td class=\"num\">0.50</td>"),
              std::string::npos)
        << html.substr(html.find("id=\"deltas\""), 1500);
}

} // namespace
