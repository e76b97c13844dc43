// The run report as a browser shows it: headless Chromium renders the report
// of a run measured before and after DPD, with limits, timings, a step
// without results and a trace saved twice; a console message fails the
// test; the header, the summary per limit, the overlay plot, the Δ table and
// the folded sections must be there, and the screenshot is kept beside the
// test's output.
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunSetup.h"
#include "toolkit/platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>

using namespace Tollmark::Varnock::Runtime;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

namespace
{

struct BrowserRun
{
    std::optional<int> status;
    std::string out;
    std::vector<std::string> err;
};

// chromium on PATH, or "" when there is none.
std::string FindChromium()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
    {
        const auto candidate = std::filesystem::path(folder) / "chromium";
        if (!folder.empty() && std::filesystem::exists(candidate))
            return candidate.string();
    }
    return {};
}

BrowserRun RunChromium(const std::vector<std::string>& arguments)
{
    static const auto kChromium = FindChromium();
    if (kChromium.empty())
        return {};
    std::vector<std::string> argv = {
        kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr",
        "--v=0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    BrowserRun run;
    std::mutex mutex;
    std::unique_ptr<ChildProcess> child;
    try
    {
        child = ChildProcess::Start(argv, {},
                                    [&](ChildProcess::Stream stream, const std::string& line)
                                    {
                                        std::lock_guard lock(mutex);
                                        if (stream == ChildProcess::Stream::Output)
                                            run.out += line + "\n";
                                        else
                                            run.err.push_back(line);
                                    });
    }
    catch (const std::exception&)
    {
        return run;
    }
    run.status = child->WaitFor(std::chrono::seconds(60));
    return run;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each <svg data-plot="id" ...> of the page with its markup.
std::map<std::string, std::string> Plots(const std::string& dom)
{
    std::map<std::string, std::string> plots;
    const std::regex open("<svg[^>]*data-plot=\"([^\"]*)\"");
    for (std::sregex_iterator it(dom.begin(), dom.end(), open), end; it != end; ++it)
    {
        const auto start = static_cast<std::size_t>(it->position(0));
        const auto close = dom.find("</svg>", start);
        plots[(*it)[1]] = dom.substr(start, close - start);
    }
    return plots;
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The coordinate pairs of a plot's series line.
std::size_t LinePoints(const std::string& svg)
{
    std::smatch match;
    if (!std::regex_search(svg, match, std::regex("class=\"series\"[^>]*points=\"([^\"]*)\"")))
        return 0;
    return Count(match[1], ",");
}

class ReportBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        output_ = std::filesystem::path(REPORT_OUTPUT_DIR);
        root_ = output_ / "results";
        std::filesystem::remove_all(output_);
    }

    std::filesystem::path output_;
    std::filesystem::path root_;
};

TEST_F(ReportBrowserTest, ChromiumShowsTheReportsSectionsAndNoConsoleMessage)
{
    const auto probe = RunChromium({"--version"});
    if (!probe.status || *probe.status != 0)
        GTEST_SKIP() << "Chromium cannot start here (the Debian package chromium, on PATH as "
                        "chromium): "
                     << (probe.status ? "exit status " + std::to_string(*probe.status)
                                      : std::string("not found"));

    // Before and after DPD at two frequencies, a limit on the after step only,
    // one value past it; a timing; a step without results; AM/AM saved twice.
    Limit aclr;
    aclr.result = "ACLR1_Low";
    aclr.max = -46;
    aclr.unit = "dBc";
    aclr.step = 3;
    aclr.stepName = "after_dpd";
    aclr.origin = "pa.yaml:7:5";
    std::filesystem::path folder;
    std::int64_t run = 0;
    {
        ResultsStore store(root_, "PA <sweep> & \"report\"", "pa.yaml",
                           {"bench-3", "ada", "PA-0042", "Frequency=MHz", "", "varnock-run 9.9.9"},
                           {aclr});
        folder = store.RunFolder();
        run = store.RunId();
        int index = 0;
        const struct
        {
            std::uint32_t testStepId;
            const char* label;
            const char* values[2];
        } steps[] = {{2, "before_dpd", {"-30.7", "-31.0"}}, {3, "after_dpd", {"-45.6", "-46.2"}}};
        for (const auto& step : steps)
            for (int i = 0; i < 2; ++i)
            {
                const auto frequency = std::to_string(1920 + 30 * i);
                const ResultContext context{1, step.testStepId, static_cast<std::uint32_t>(i + 1),
                                            "Frequency=" + frequency, "Analyzer"};
                store.StepStarted({++index, "Analyzer.ReadPxdB (Frequency=" + frequency + ")",
                                   "ReadPxdB", "{}", context, step.label});
                const auto tag = "ReadPxdB#" + std::to_string(step.testStepId);
                store.AddResult({context, tag, "result", "ACLR1_Low", "dBc", step.values[i]});
                store.AddResult({context, tag, "timing", "Exec Q27", "s", "0.25"});
                store.StepFinished(StepOutcome::Passed, "");
            }
        const ResultContext silent{1, 4, 0, "", "Analyzer"};
        store.StepStarted({++index, "Analyzer.CheckErrors", "CheckErrors", "{}", silent, ""});
        store.StepFinished(StepOutcome::Passed, "", "{\"ReplyMessage\":\"0,No error\"}");
        const ResultContext context{1, 5, 0, "", "Analyzer"};
        store.StepStarted({++index, "Analyzer.SaveTrace", "SaveTrace", "{}", context, ""});
        store.AddTrace("AM_AM", "# AM/AM\nPin [dBm],Pout [dBm]\n-20,5\n-15,10\n-10,14.5\n",
                       context);
        store.AddTrace("AM_AM", "Pin [dBm],Pout [dBm]\n-20,6\n-15,11\n-10,16\n", context);
        store.StepFinished(StepOutcome::Passed, "");
        store.Finish(1, "6 step(s) passed, 0 failed", store.Conclude(Verdict::None));
    }
    RunSetup setup;
    setup.generator = {{"TMGeneratorPow", "-10", "procedure"}, {"WvName", "", "default"}};
    setup.paths = {{"DUT_OUT", "loss", "3.5 dB", "every frequency"}};
    setup.limits = {aclr};
    WriteRunSetup(folder, setup);
    WriteInstruments(folder, {{"Analyzer", "TCPIP::127.0.0.1::hislip0",
                               "Tollmark,ZR9-26,100005,2.30.03", "Q27,Q63"}});
    WriteReport(root_ / "varnock.sqlite", run, folder);
    const auto report = folder / "report.html";
    const auto html = Read(report);
    // Self-contained: nothing to fetch, no script.
    for (const char* outside : {"<script", "<link", "src=", "url(", "https://", "<img"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;

    const auto page = "file://" + report.string();
    const auto dom = RunChromium({"--dump-dom", page});
    ASSERT_EQ(dom.status, 0);
    const auto shot = RunChromium(
        {"--screenshot=" + (output_ / "report.png").string(), "--window-size=1300,3000", page});
    ASSERT_EQ(shot.status, 0);
    EXPECT_TRUE(std::filesystem::exists(output_ / "report.png"));
    for (const auto* run : {&dom, &shot})
        for (const auto& line : run->err)
            EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;
    const auto& domHtml = dom.out;

    // The header: software, procedure hash, instrument, generator, paths, limits.
    for (const char* field :
         {"varnock-run 9.9.9", "Tollmark,ZR9-26,100005,2.30.03", "Q27,Q63", "TMGeneratorPow",
          "DUT_OUT", "every frequency", "pa.yaml:7:5", "&lt;= -46 dBc"})
        EXPECT_NE(domHtml.find(field), std::string::npos) << "header: " << field;
    EXPECT_NE(domHtml.find("Procedure SHA-256"), std::string::npos);

    // The summary per limit comes first, then the failing list: two judged, one failed,
    // the worst -45.6 at 0.4 past the limit.
    const auto summary = domHtml.find("id=\"limit-summary\"");
    const auto failing = domHtml.find("id=\"failing\"");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(summary, failing);
    const auto summaryTable = domHtml.substr(summary, failing - summary);
    std::smatch cells;
    ASSERT_TRUE(
        std::regex_search(summaryTable, cells,
                          std::regex("ACLR1_Low</td>.*?<td class=\"num\">(\\d+)</td>"
                                     "<td class=\"num\">(\\d+)</td><td class=\"num\">(\\d+)"
                                     "</td>.*?-45.6 dBc</td><td class=\"num\">(-0.4)</td>")))
        << summaryTable;
    EXPECT_EQ(cells[1], "2");
    EXPECT_EQ(cells[2], "1");
    EXPECT_EQ(cells[3], "1");

    // One overlay plot with a series per step, a marker outlined red where it failed.
    const auto plots = Plots(domHtml);
    const auto overlay = plots.find("loop:Analyzer:ACLR1_Low:Frequency");
    ASSERT_NE(overlay, plots.end());
    EXPECT_EQ(Count(overlay->second, "class=\"series\""), 2u);
    for (const char* series : {"data-series=\"before_dpd (#2)\"", "data-series=\"after_dpd (#3)\""})
        EXPECT_NE(overlay->second.find(series), std::string::npos) << series;
    EXPECT_EQ(Count(overlay->second, "data-verdict=\"fail\""), 1u);
    EXPECT_EQ(Count(overlay->second, "class=\"legend\""), 2u);
    EXPECT_NE(overlay->second.find(">Frequency [MHz]</text>"), std::string::npos);
    EXPECT_EQ(plots.count("loop:Analyzer:Exec Q27:Frequency"), 0u) << "timings are not plotted";
    const auto trace = plots.find("trace:AM_AM (Analyzer):Pout");
    ASSERT_NE(trace, plots.end());
    EXPECT_EQ(Count(trace->second, "class=\"series\""), 2u) << "both copies overlaid";
    EXPECT_EQ(LinePoints(trace->second), 3u);

    // The Δ table: per frequency both steps and the difference at their decimals.
    EXPECT_TRUE(std::regex_search(
        domHtml, std::regex("<td>Frequency=1920 MHz</td><td class=\"num\">-30.7</td>"
                            "<td class=\"num\">-45.6</td><td class=\"num\">-14.9</td>")))
        << "the Δ table";

    // Folded: the results table and the timings (listed there); the step
    // without results shows its reply fields.
    EXPECT_TRUE(std::regex_search(domHtml, std::regex("<details id=\"timings-table\"(?! open)")));
    EXPECT_TRUE(std::regex_search(domHtml, std::regex("<details id=\"results-table\"(?! open)")));
    const auto timings = domHtml.substr(domHtml.find("id=\"timings-table\""));
    EXPECT_NE(timings.find("Exec Q27"), std::string::npos);
    const auto silent = domHtml.find("id=\"silent-steps-table\"");
    ASSERT_NE(silent, std::string::npos);
    EXPECT_NE(domHtml.find("ReplyMessage", silent), std::string::npos);
    EXPECT_NE(domHtml.find("0,No error", silent), std::string::npos);
    EXPECT_NE(domHtml.find("PA &lt;sweep&gt; &amp; \"report\""), std::string::npos)
        << "names are shown as text";
    // Kept for a reader of the test's output.
    std::filesystem::copy_file(report, output_ / "report.html",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
