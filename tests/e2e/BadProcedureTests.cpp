// Procedures that must not run: each fault gives one message with its
// file:line:column, exit status 2, and nothing starts (no run folder, no
// database, no channel, no host).
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace E2E
{
namespace
{

struct BadCase
{
    const char* name;
    std::string text; // the whole procedure file
    std::string at;   // the text the message points at (its first occurrence); empty: no position
    std::string message; // part of the message after the position
    std::vector<std::string> arguments = {};
};

// Test names and failure texts show the case by its name.
void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kHead = "blocks:\n  - name: Analyzer\nsteps:\n";
const std::string kInit = "  - Analyzer.Init: { VisaResource: sim }\n";

std::string Steps(const std::string& steps)
{
    return kHead + kInit + steps;
}

const std::string kLongName(64, 'n');

const std::vector<BadCase>& Cases()
{
    static const std::vector<BadCase> cases = {
        {"unknown block", Steps("  - Generator.Init\n"), "Generator.Init",
         "no block instance named \"Generator\""},
        {"unknown function", Steps("  - Analyzer.Fly\n"), "Analyzer.Fly",
         "block type B_DeviceTMAnalyzer has no function \"Fly\""},
        {"unknown parameter", Steps("  - Analyzer.CheckOption: { Option: K18 }\n"), "Option: K18",
         "CheckOption has no parameter \"Option\" (known: OptionName)"},
        {"not a number", Steps("  - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: high }\n"),
         "high", "SetOutputLoss.Frequency: \"high\" is not a number"},
        {"not an int", Steps("  - Analyzer.SettlingTime: { SettlingTimeMs: 1.5 }\n"), "1.5",
         "SettlingTime.SettlingTimeMs: \"1.5\" is not an int"},
        {"not a bool", Steps("  - Analyzer.Init: { ForceScpi: maybe }\n"), "maybe",
         "Init.ForceScpi: \"maybe\" is not a bool"},
        {"outside the limits", Steps("  - Analyzer.SettlingTime: { SettlingTimeMs: 10001 }\n"),
         "10001", "SettlingTime.SettlingTimeMs: 10001 is outside the limits 0 to 10000"},
        {"not one of the choices", Steps("  - Analyzer.Init: { RefOsc: EXT }\n"), "EXT",
         "Init.RefOsc: \"EXT\" is not one of INT, E10"},
        {"pattern", Steps("  - Analyzer.Init: { IpAddressSigGen: 10.0.0 }\n"), "10.0.0 ",
         "Init.IpAddressSigGen: \"10.0.0\" does not match"},
        {"text longer than its field",
         Steps("  - Analyzer.CheckOption: { OptionName: " + std::string(30, 'K') + " }\n"),
         std::string(30, 'K'),
         "CheckOption.OptionName: the text has 30 bytes; the field holds at most 29"},
        {"number without default left out",
         "blocks:\n  - { name: E, type: B_E2ENoDefault }\nsteps:\n  - E.Measure: { Label: x }\n",
         "E.Measure", "Measure.Frequency (double) has no default and must be given"},
        {"block name longer than 63 bytes", "blocks:\n  - name: " + kLongName + "\nsteps: []\n",
         kLongName, "block name \"" + kLongName + "\" has 64 bytes; at most 63 fit"},
        {"label longer than 63 bytes",
         "blocks:\n  - { name: A, label: " + kLongName + " }\nsteps: []\n", kLongName,
         "label \"" + kLongName + "\" has 64 bytes; at most 63 fit"},
        {"unknown loop variable",
         Steps("  - loop: { F: [1, 2] }\n    steps:\n"
               "      - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: \"${G}\" }\n"),
         "\"${G}\"", "no loop variable named G here"},
        {"override outside the limits",
         Steps("  - Analyzer.SettlingTime\n"),
         "Analyzer.SettlingTime",
         "SettlingTime.SettlingTimeMs: 20000 is outside the limits",
         {"--set", "Analyzer.SettlingTime.SettlingTimeMs=20000"}},
        {"override that no step uses",
         Steps(""),
         "",
         "--set Analyzer.Reset.Force: no step calls that function with such a parameter",
         {"--set", "Analyzer.Reset.Force=1"}},
        {"YAML syntax", kHead + "  - [Analyzer.Init\n", "", "end of"},
        {"missing block library", "blocks:\n  - { name: A, type: B_Missing }\nsteps: []\n",
         "B_Missing",
         "block type B_Missing: block library " + std::string(VARNOCK_BIN_DIR) +
             "/B_Missing.so not found"},
        {"missing path table", "paths:\n  CABLE: { table: nowhere.csv }\n" + Steps(""),
         "nowhere.csv", "path CABLE: file "},
        {"missing Touchstone file",
         "paths:\n  COUPLER: { touchstone: nowhere.s2p, parameter: S21 }\n" + Steps(""),
         "nowhere.s2p", "path COUPLER: file "},
    };
    return cases;
}

class RefusalTest : public ::testing::Test
{
protected:
    // The position "file:line:column" of the first occurrence of `at` in `text`.
    static std::string PositionOf(const std::filesystem::path& file, const std::string& text,
                                  const std::string& at)
    {
        const auto offset = text.find(at);
        EXPECT_NE(offset, std::string::npos) << at;
        const auto lineStart = text.rfind('\n', offset);
        const auto line = std::count(text.begin(), text.begin() + offset, '\n') + 1;
        const auto column = offset - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
        return file.string() + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
    }

    void ExpectRefused(const std::filesystem::path& procedure, const std::string& position,
                       const std::string& message, const std::vector<std::string>& arguments)
    {
        const auto run = RunToEnd(workspace, procedure, arguments);
        EXPECT_EQ(run.status, 2) << run.OutText() << run.ErrText();
        ASSERT_EQ(run.err.size(), 1u) << "one message:\n" << run.ErrText();
        const auto& line = run.err.front();
        if (!position.empty())
        {
            EXPECT_EQ(line.rfind(position, 0), 0u) << "expected at " << position << "\n" << line;
        }
        EXPECT_NE(line.find(message), std::string::npos) << line;
        EXPECT_TRUE(run.out.empty()) << run.OutText();
        // Nothing ran: no run folder or database, no channel, hence no host.
        EXPECT_FALSE(std::filesystem::exists(workspace.Results()));
        EXPECT_TRUE(std::filesystem::is_empty(workspace.Channels()));
    }

    Workspace workspace;
};

class BadProcedureTest : public RefusalTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadProcedureTest, OneMessageWithItsPositionAndNothingRuns)
{
    const auto& c = GetParam();
    const auto procedure = workspace.Write("bad.yaml", c.text);
    ExpectRefused(procedure, c.at.empty() ? "" : PositionOf(procedure, c.text, c.at), c.message,
                  c.arguments);
}

INSTANTIATE_TEST_SUITE_P(Faults, BadProcedureTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadCase>& info)
                         {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Files that exist but cannot be used stop the run before it starts, too.
TEST_F(RefusalTest, UnreadablePathFilesStopTheRunBeforeItStarts)
{
    const struct
    {
        const char* file;
        const char* content;
        const char* path;
    } cases[] = {
        {"cable.csv", "frequency MHz,loss dB\n700,zero\n", "{ table: cable.csv }"},
        {"coupler.s2p", "# MHz S DB R 50\n1000 -25.0\n", "{ touchstone: coupler.s2p }"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        workspace.Write(c.file, c.content);
        const auto procedure =
            workspace.Write("bad.yaml", "paths:\n  P: " + std::string(c.path) + "\n" + Steps(""));
        ExpectRefused(procedure, "", c.file, {});
    }
}

} // namespace
} // namespace E2E
