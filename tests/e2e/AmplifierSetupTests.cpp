// The amplifier set-up against analyzer-sim: InitQ27 with every option,
// the traces and compression points of one measurement, and a preset that
// never completes.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace E2E
{
namespace
{

// InitQ27, then one amplifier measurement driven at 8 dBm average at 1950
// MHz with an LTE waveform (crest factor about 7.5 dB), which holds all three
// compression points.
const char* const kMeasuredProcedure = R"(procedure: amplifier
blocks:
  - name: Analyzer
simulator:
  family: ZR9
  options: [Q27, Q63, Q59, Q58, H32, H31]
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27
  - Analyzer.CheckErrors
  - Analyzer.SCPIWrite: { ScpiCmd: "CONF:GEN:POW:LEV 8" }
  - Analyzer.SCPIWrite: { ScpiCmd: "FREQ:CENT 1950 MHz" }
  - Analyzer.SCPIWrite: { ScpiCmd: "CONF:REFS:CWF:FPAT 'C:\\T_M\\LTE_10MHz.wv'" }
  - Analyzer.InitImm
  - Analyzer.SaveTrace: { AMAM: true }
  - Analyzer.SaveTrace: { AMPM: true }
  - Analyzer.ReadPxdB
  - Analyzer.CheckErrors
)";

// Results by name (the last value of each).
std::map<std::string, double> Results(const std::filesystem::path& csvFile)
{
    const Rows csv = ReadCsv(csvFile);
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < csv.front().size(); ++i)
        column[csv.front()[i]] = i;
    std::map<std::string, double> values;
    for (std::size_t i = 1; i < csv.size(); ++i)
        values[csv[i].at(column.at("name"))] = std::stod(csv[i].at(column.at("value")));
    return values;
}

struct TraceFile
{
    std::vector<std::string> comments;
    std::vector<std::string> header;
    std::vector<std::vector<double>> rows;
};

TraceFile ReadTrace(const std::filesystem::path& file)
{
    TraceFile trace;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty())
            continue;
        if (line.front() == '#')
        {
            trace.comments.push_back(line);
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');)
            fields.push_back(field);
        if (trace.header.empty())
            trace.header = fields;
        else
        {
            std::vector<double> row;
            for (const auto& field : fields)
                row.push_back(std::stod(field));
            trace.rows.push_back(row);
        }
    }
    return trace;
}

// The input where the gain of an AM/AM trace (input, output rows, rising
// input) has fallen by `compressionDb` below its small-signal value (the
// gain at the lowest input), linearly interpolated; NAN when it never does.
double CompressionPoint(const TraceFile& amAm, double compressionDb)
{
    const double smallSignalGain = amAm.rows.front()[1] - amAm.rows.front()[0];
    double previousInput = amAm.rows.front()[0];
    double previousDrop = 0.0;
    for (const auto& row : amAm.rows)
    {
        const double drop = smallSignalGain - (row[1] - row[0]);
        if (drop >= compressionDb)
            return previousInput + (row[0] - previousInput) * (compressionDb - previousDrop) /
                                       (drop - previousDrop);
        previousInput = row[0];
        previousDrop = drop;
    }
    return NAN;
}

class AmplifierSetupTest : public ::testing::Test
{
protected:
    Workspace workspace_;
};

TEST_F(AmplifierSetupTest, InitQ27TracesAndCompressionPointsAgreeWithTheModel)
{
    const auto run = RunToEnd(workspace_, workspace_.Write("amplifier.yaml", kMeasuredProcedure));
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto folder = run.RunFolder();

    // Every command of InitQ27 was accepted: the error queue stays empty.
    const auto console = ReadText(folder / "console.log");
    EXPECT_NE(console.find("InitQ27 passed: ReplyMessage = \n"), std::string::npos) << console;
    std::size_t clean = 0;
    for (std::size_t at = 0; (at = console.find("CheckErrors passed: ReplyMessage = 0,\"No error\"",
                                                at)) != std::string::npos;
         ++at)
        ++clean;
    EXPECT_EQ(clean, 2u) << console;

    const TraceFile amAm = ReadTrace(folder / "traces" / "AM_AM.csv");
    const TraceFile amPm = ReadTrace(folder / "traces" / "AM_PM.csv");
    EXPECT_EQ(amAm.header, (std::vector<std::string>{"Pin [dBm]", "Pout [dBm]"}));
    EXPECT_EQ(amPm.header, (std::vector<std::string>{"Pin |[dBm]|", "Phase [deg]"}));
    ASSERT_GT(amAm.rows.size(), 100u);
    ASSERT_EQ(amPm.rows.size(), amAm.rows.size());
    ASSERT_FALSE(amAm.comments.empty());
    EXPECT_EQ(amAm.comments.front().rfind("# Tollmark,ZR9-26,", 0), 0u);

    const auto results = Results(folder / "results.csv");
    for (const auto& [name, dB] : std::vector<std::pair<std::string, double>>{
             {"P1dB_In", 1.0}, {"P2dB_In", 2.0}, {"P3dB_In", 3.0}})
        EXPECT_NEAR(CompressionPoint(amAm, dB), results.at(name), 0.05) << name;
    const double gain = results.at("P1dB_Out") - results.at("P1dB_In") + 1.0;
    EXPECT_NEAR(results.at("P3dB_Out"), results.at("P3dB_In") + gain - 3.0, 1e-3);

    // The leakage measured near compression, in InitQ27's layout: the
    // E-UTRA adjacent pair, then the 3.84 MHz channel at the same spacing,
    // which holds less of it; the amplifier's memory makes the sides differ.
    EXPECT_LT(results.at("ACLR1_Low"), -22.0);
    EXPECT_GT(results.at("ACLR1_Low"), -36.0);
    EXPECT_GT(std::fabs(results.at("ACLR1_Low") - results.at("ACLR1_Up")), 0.3);
    EXPECT_LT(results.at("ACLR2_Low"), results.at("ACLR1_Low"));
    EXPECT_LT(results.at("ACLR2_Up"), results.at("ACLR1_Up"));
}

TEST_F(AmplifierSetupTest, WithoutAMeasurementThereAreNoCompressionPoints)
{
    const auto procedure = workspace_.Write("unmeasured.yaml", R"(procedure: unmeasured
blocks:
  - name: Analyzer
simulator:
  args: [--no-probe]
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27: { WidebandOption: 80MHZ, RSenseDut: 0 }
  - Analyzer.ReadPxdB
  - Analyzer.CheckErrors
)");
    const auto run = RunToEnd(workspace_, procedure);
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto console = ReadText(run.RunFolder() / "console.log");
    EXPECT_NE(console.find("ReadPxdB passed: NoOfPxdBPointsFound = 0"), std::string::npos)
        << console;
    EXPECT_NE(console.find("CheckErrors passed: ReplyMessage = 0,\"No error\""), std::string::npos)
        << console;
}

TEST_F(AmplifierSetupTest, APresetThatNeverCompletesStopsInitQ27)
{
    // The preset waits 5 s for its completion; the analyzer answers after 6 s.
    const auto procedure = workspace_.Write("preset.yaml", R"(procedure: preset
blocks:
  - name: Analyzer
simulator:
  args: [--delay, "SYST:PRES=6s"]
steps:
  - Analyzer.Init: { VisaResource: sim, RefLevel: 10, RefLevelOffset: 0 }
  - Analyzer.InitQ27
)");
    const auto run = RunToEnd(workspace_, procedure);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.OutText().find("Analyzer.InitQ27, test step 2 failed: Analyzer preset error"),
              std::string::npos)
        << run.OutText() << run.ErrText();
}

} // namespace
} // namespace E2E
