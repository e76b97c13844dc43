// The run report as a browser shows it: headless Chromium renders a report
// with loop results, limits and traces; a console message fails the test,
// every expected plot must be there with its points, and the screenshot is
// kept beside the test's output.
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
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
    static const auto chromium = FindChromium();
    if (chromium.empty())
        return {};
    std::vector<std::string> argv = {
        chromium, "--headless", "--no-sandbox", "--disable-gpu", "--enable-logging=stderr",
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

TEST_F(ReportBrowserTest, ChromiumShowsEveryPlotWithItsPointsAndNoConsoleMessage)
{
    const auto probe = RunChromium({"--version"});
    if (!probe.status || *probe.status != 0)
        GTEST_SKIP() << "Chromium cannot start here (the Debian package chromium, on PATH as "
                        "chromium): "
                     << (probe.status ? "exit status " + std::to_string(*probe.status)
                                      : std::string("not found"));

    Limit aclr;
    aclr.result = "ACLR1_Low";
    aclr.max = -40;
    aclr.unit = "dB";
    std::filesystem::path folder;
    std::int64_t run = 0;
    {
        ResultsStore store(root_, "PA <sweep> & \"report\"", "pa.yaml",
                           {"bench-3", "ada", "PA-0042", "Frequency=MHz", "", ""}, {aclr});
        folder = store.RunFolder();
        run = store.RunId();
        const double values[] = {-45.2, -41.0, -38.5};
        for (int i = 0; i < 3; ++i)
        {
            const auto frequency = std::to_string(1920 + 30 * i);
            const ResultContext context{1, 3, static_cast<std::uint32_t>(i + 1),
                                        "Frequency=" + frequency, "Analyzer"};
            store.StepStarted({i + 1, "Analyzer.SpectrumACLR (Frequency=" + frequency + ")",
                               "SpectrumACLR", "{}", context, ""});
            store.AddResult({context, "SpectrumACLR#3", "result", "ACLR1_Low", "dB",
                             std::to_string(values[i])});
            store.StepFinished(StepOutcome::Passed, "");
        }
        const ResultContext context{1, 4, 0, "", "Analyzer"};
        store.StepStarted({4, "Analyzer.SaveTrace", "SaveTrace", "{}", context, ""});
        store.AddTrace("AM_AM",
                       "# header: AM/AM\nPin [dBm],Pout [dBm]\n-20,5\n-15,10\n-10,14.5\n-5,17\n"
                       "0,18\n",
                       context);
        store.AddTrace("AM_PM", "Pin [dBm],Phase [deg]\n-20,0.1\n-15,0.4\n-10,1.5\n-5,4\n0,9\n",
                       context);
        store.StepFinished(StepOutcome::Passed, "");
        store.Finish(1, "4 step(s) passed, 0 failed", store.Conclude(Verdict::None));
    }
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
        {"--screenshot=" + (output_ / "report.png").string(), "--window-size=1200,2600", page});
    ASSERT_EQ(shot.status, 0);
    EXPECT_TRUE(std::filesystem::exists(output_ / "report.png"));
    for (const auto* run : {&dom, &shot})
        for (const auto& line : run->err)
            EXPECT_EQ(line.find(":CONSOLE"), std::string::npos) << line;

    const auto plots = Plots(dom.out);
    const struct
    {
        const char* id;
        std::size_t points;
        std::size_t markers;
        const char* labels[2];
    } expected[] = {
        {"loop:Analyzer:3:ACLR1_Low:Frequency", 3, 3, {"ACLR1_Low [dB]", "Frequency [MHz]"}},
        {"trace:AM_AM (Analyzer):Pout", 5, 5, {"Pout [dBm]", "Pin [dBm]"}},
        {"trace:AM_PM (Analyzer):Phase", 5, 5, {"Phase [deg]", "Pin [dBm]"}},
    };
    EXPECT_EQ(plots.size(), std::size(expected));
    for (const auto& e : expected)
    {
        const auto plot = plots.find(e.id);
        ASSERT_NE(plot, plots.end()) << e.id << " is missing";
        const auto& svg = plot->second;
        EXPECT_EQ(LinePoints(svg), e.points) << e.id;
        EXPECT_EQ(Count(svg, "<circle"), e.markers) << e.id;
        for (const char* label : e.labels)
            EXPECT_NE(svg.find(">" + std::string(label) + "</text>"), std::string::npos)
                << e.id << ": axis label " << label;
    }
    const auto& loop = plots.at("loop:Analyzer:3:ACLR1_Low:Frequency");
    EXPECT_EQ(Count(loop, "data-limit=\"high\""), 3u) << "the limit at every point";
    EXPECT_EQ(Count(loop, "#d62728\"><title>"), 1u) << "one failing point is red";
    EXPECT_NE(dom.out.find("PA &lt;sweep&gt; &amp; \"report\""), std::string::npos)
        << "names are shown as text";
    // Kept for a reader of the test's output.
    std::filesystem::copy_file(report, output_ / "report.html",
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace
