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

// The path P that steps name, after the steps so that their positions stay.
std::string Steps(const std::string& steps, const std::string& paths = "  P: { loss: 1 }\n")
{
    return kHead + kInit + steps + "paths:\n" + paths;
}

const std::string kLongName(64, 'n');

// Ten alias levels, each running the one below twice ten times: 20^10 steps
// from a file of a few hundred bytes.
std::string AliasLevels()
{
    std::string text = kHead + "  - &a0 { repeat: 10, steps: [ Analyzer.CheckOption, "
                               "Analyzer.CheckOption ] }\n";
    for (int level = 1; level < 10; ++level)
    {
        const auto below = "*a" + std::to_string(level - 1);
        text += "  - &a" + std::to_string(level) + " { repeat: 10, steps: [ " + below + ", " +
                below + " ] }\n";
    }
    return text;
}

const std::vector<BadCase>& Cases()
{
    static const std::vector<BadCase> kCases = {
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
        {"alias inside its own anchor", kHead + "  - &a { repeat: 1, steps: [ *a ] }\n", "&a",
         "this step contains itself"},
        {"alias levels past the step limit", AliasLevels(), "&a5",
         "the plan grows past 10000000 steps (the limit; --max-steps raises it)"},
        {"nested repeats past the step limit",
         kHead + "  - repeat: 1000\n    steps:\n      - repeat: 1000\n        steps:\n"
                 "          - repeat: 1000\n            steps: [ Analyzer.CheckOption ]\n",
         "repeat: 1000", "the plan grows past 10000000 steps"},
        {"repeats past a lower step limit",
         Steps("  - repeat: 5\n    steps: [ Analyzer.CheckOption ]\n"),
         "repeat: 5",
         "the plan grows past 4 steps",
         {"--max-steps", "4"}},
        {"value from a loop variable outside the limits",
         Steps("  - loop: { T: [10, 20000] }\n    steps:\n"
               "      - Analyzer.SettlingTime: { SettlingTimeMs: \"${T}\" }\n"),
         "\"${T}\"", "SettlingTime.SettlingTimeMs: 20000 is outside the limits 0 to 10000"},
        {"unknown RF path",
         Steps("  - Analyzer.SetOutputLoss: { OutputPath: NOWHERE, Frequency: 1000 }\n"), "NOWHERE",
         "SetOutputLoss.OutputPath: no RF path named \"NOWHERE\" in paths: (known: P)"},
        {"unknown RF path from a loop variable",
         Steps("  - loop: { Path: [P, Q] }\n    steps:\n"
               "      - Analyzer.SetOutputLoss: { OutputPath: \"${Path}\", Frequency: 1000 }\n"),
         "\"${Path}\"", "no RF path named \"Q\" in paths:"},
        {"blocks of two types",
         "blocks:\n  - name: Analyzer\n  - { name: E, type: B_E2ENoDefault }\nsteps: []\n",
         "B_E2ENoDefault",
         "block E is of type B_E2ENoDefault, block Analyzer of type B_DeviceTMAnalyzer: all "
         "blocks of a run share one host"},
        {"misspelt function", Steps("  - Analyzer.SetOutputLos\n"), "Analyzer.SetOutputLos",
         "has no function \"SetOutputLos\" (did you mean SetOutputLoss?)"},
        {"misspelt instance", Steps("  - Analyser.Init\n"), "Analyser.Init",
         "no block instance named \"Analyser\" (did you mean Analyzer?)"},
        {"type that is a relative path",
         "blocks:\n  - { name: A, type: ../../x/evil }\nsteps: []\n", "../../x/evil",
         "block type \"../../x/evil\" is not a plain name (letters, digits and _"},
        {"type longer than 63 bytes",
         "blocks:\n  - { name: A, type: " + std::string(64, 'B') + " }\nsteps: []\n",
         std::string(64, 'B'),
         "block type " + std::string(64, 'B') + " has 64 bytes; at most 63 fit"},
        {"type that is an absolute path", "blocks:\n  - { name: A, type: /tmp/evil }\nsteps: []\n",
         "/tmp/evil", "is not a plain name"},
        {"name with a NUL", "blocks:\n  - name: \"A\\0B\"\nsteps: []\n", "\"A",
         "block name must not hold control characters"},
        {"name with a line feed", "blocks:\n  - name: \"A\\nB\"\nsteps: []\n", "\"A",
         "block name must not hold control characters"},
        {"name that looks like an option", "blocks:\n  - name: --help\nsteps: []\n", "--help",
         "block name \"--help\" must not begin with -"},
        {"name with a dot", "blocks:\n  - name: A.B\nsteps: []\n", "A.B",
         "block name \"A.B\" must not hold a dot"},
        {"label with a line feed", "blocks:\n  - { name: A, label: \"x\\ny\" }\nsteps: []\n", "\"x",
         "label must not hold control characters"},
        {"missing block library", "blocks:\n  - { name: A, type: B_Missing }\nsteps: []\n",
         "B_Missing",
         "block type B_Missing: block library " + std::string(VARNOCK_BIN_DIR) +
             "/B_Missing.so not found"},
        {"missing path table", Steps("", "  CABLE: { table: nowhere.csv }\n"), "nowhere.csv",
         "path CABLE: file "},
        {"missing Touchstone file",
         Steps("", "  COUPLER: { touchstone: nowhere.s2p, parameter: S21 }\n"), "nowhere.s2p",
         "path COUPLER: file "},
        {"limit min above max",
         Steps("") + "limits:\n  - { result: Output Loss, min: -3, max: -4 }\n",
         "{ result: Output Loss, min: -3", "limit for Output Loss: min -3 is above max -4"},
        {"limit bound not a number", Steps("") + "limits:\n  - { result: EVM, max: low }\n", "low",
         "limit max: \"low\" is not a number"},
        {"limit without bounds", Steps("") + "limits:\n  - { result: EVM, unit: \"%\" }\n",
         "{ result: EVM", "limit for EVM needs min:, max: (or both), equals: or matches:"},
        {"limit of an unknown block",
         Steps("") + "limits:\n  - { result: EVM, max: 3, block: Generator }\n", "Generator }",
         "limit block: no block instance named \"Generator\""},
        {"limit of a step that is no call",
         Steps("") + "limits:\n  - { result: EVM, max: 3, step: 7 }\n", "{ result: EVM",
         "limit step: no call step has test-step id 7"},
        {"limit where of no loop variable",
         Steps("") + "limits:\n  - { result: EVM, max: 3, where: { Freq: 1950 } }\n",
         "{ result: EVM", "limit where: no loop has a variable \"Freq\""},
        {"limit unit other than the call's",
         Steps("  - Analyzer.SCPIWriteTillDone: { ScpiCmd: \"POW 1\", writeToResults: true, "
               "resultHeader: Power, resultUnit: dBm }\n") +
             "limits:\n  - { result: Power, max: 3, unit: W }\n",
         "{ result: Power", "limit for Power is in W, the result in dBm"},
        {"limit unit other than the block's result table",
         Steps("  - Analyzer.ReadPxdB\n") +
             "limits:\n  - { result: ACLR1_Low, max: -40, unit: dB }\n",
         "{ result: ACLR1_Low", "limit for ACLR1_Low is in dB, the result in dBc"},
        {"two step labels alike",
         Steps("  - Analyzer.CheckErrors:\n    label: errs\n  - Analyzer.ReadErrorQueue:\n"
               "    label: \"errs\"\n"),
         "\"errs\"", "\"errs\" is taken by test step 2"},
        {"step label with a blank", Steps("  - Analyzer.CheckErrors:\n    label: after dpd\n"),
         "after dpd", "may hold letters, digits, _ and - only"},
        {"step label of digits only", Steps("  - Analyzer.CheckErrors:\n    label: 12\n"), "12\n",
         "is a number, which a limit's step: reads as a test-step id"},
        {"step label longer than 63 bytes",
         Steps("  - Analyzer.CheckErrors:\n    label: " + kLongName + "\n"), kLongName,
         "has 64 bytes; at most 63 fit"},
        {"label beside a stray key",
         Steps("  - Analyzer.CheckErrors:\n    label: errors\n    lable: x\n"),
         "Analyzer.CheckErrors:\n",
         "a labelled step is Instance.Function (with parameters) and "
         "label: beside it, nothing else"},
        {"label on a loop",
         Steps("  - loop: { F: [1] }\n    label: sweep\n    steps: [ Analyzer.CheckErrors ]\n"),
         "sweep", "label: names a call step"},
        {"limit step names no label",
         Steps("  - Analyzer.CheckErrors:\n    label: errors\n") +
             "limits:\n  - { reply: ReplyMessage, step: erors, equals: x }\n",
         "{ reply", "no call step has the label \"erors\" (did you mean errors?)"},
        {"reply field no function has",
         Steps("  - Analyzer.CheckErrors\n") +
             "limits:\n  - { reply: ReplyMesage, equals: x, block: Analyzer }\n",
         "{ reply", "has a reply field \"ReplyMesage\" (did you mean ReplyMessage?)"},
        {"regular expression that does not compile",
         Steps("  - Analyzer.CheckErrors\n") +
             "limits:\n  - { reply: ReplyMessage, matches: \"(0\" }\n",
         "\"(0\"", "limit matches: \"(0\" is not a regular expression"},
        {"regular expression with a count past the standard library's",
         Steps("  - Analyzer.CheckErrors\n") +
             "limits:\n  - { reply: ReplyMessage, matches: \"0{99999999999999999999}\" }\n",
         "\"0{", "limit matches: \"0{99999999999999999999}\" is not a regular expression"},
        {"equals beside max",
         Steps("  - Analyzer.CheckErrors\n") +
             "limits:\n  - { reply: ReplyMessage, equals: 0, max: 1 }\n",
         "{ reply", "equals:/matches: and min:/max: do not go together"},
        {"misspelt limit setting", Steps("") + "limits:\n  - { result: EVM, maks: 3 }\n", "maks",
         "unknown limit setting \"maks\" (did you mean max"},
        {"block-errors neither fail nor log", Steps("") + "block-errors: fial\n", "fial",
         "block-errors: \"fial\" is neither fail nor log (did you mean fail?)"},
        {"frequency outside a path table",
         Steps("  - Analyzer.SetOutputLoss: { OutputPath: CABLE, Frequency: 1000 }\n",
               "  CABLE: { table: cable.csv }\n"),
         "1000",
         "SetOutputLoss.Frequency 1000 MHz is outside path CABLE (cable.csv: 500 MHz to "
         "900 MHz)"},
        {"frequency from a loop outside a path table",
         Steps("  - loop: { F: [600, 950] }\n    steps:\n"
               "      - Analyzer.SetOutputLoss: { OutputPath: CABLE, Frequency: \"${F}\" }\n",
               "  CABLE: { table: cable.csv }\n"),
         "\"${F}\"", "950 MHz is outside path CABLE"},
        {"generator variable no loop sets",
         Steps("  - loop: { Drive: [1] }\n    steps:\n"
               "      - generator: { TMGeneratorPow: \"${Driv}\" }\n"),
         "\"${Driv}\"", "no loop variable named Driv here"},
        {"generator variable that is not a number",
         Steps("  - loop: { Drive: [1, high] }\n    steps:\n"
               "      - generator: { TMGeneratorPow: \"${Drive}\" }\n"),
         "\"${Drive}\"", "generator setting TMGeneratorPow: \"high\" is not a number"},
        {"misspelt --set",
         Steps("  - Analyzer.CheckOption: { OptionName: K18 }\n"),
         "",
         "(did you mean Analyzer.CheckOption.OptionName?)",
         {"--set", "Analyzer.CheckOption.OptionNam=Q27"}},
    };
    return kCases;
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
        const auto run = RunToEnd(workspace_, procedure, arguments);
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
        EXPECT_FALSE(std::filesystem::exists(workspace_.Results()));
        EXPECT_TRUE(std::filesystem::is_empty(workspace_.Channels()));
    }

    Workspace workspace_;
};

class BadProcedureTest : public RefusalTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadProcedureTest, OneMessageWithItsPositionAndNothingRuns)
{
    const auto& c = GetParam();
    // Comments may stand above a path table's heading.
    workspace_.Write("cable.csv",
                     "# cable A, measured 2026-12-01\n# at 23 C\nfrequency MHz,loss dB\n"
                     "500,1\n900,2\n");
    const auto procedure = workspace_.Write("bad.yaml", c.text);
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

// Faults of every section and of steps in loops are told together, each at its place.
TEST_F(RefusalTest, EveryFaultIsToldInOnePass)
{
    const std::string text =
        "blocks:\n"
        "  - name: Analyzer\n"
        "  - { name: B, type: ../b }\n"
        "paths:\n"
        "  P: { loss: 1 }\n"
        "steps:\n"
        "  - Analyzer.Init: { RefOsc: EXT }\n"
        "  - B.Init\n"
        "  - loop: { F: [1, 2] }\n"
        "    steps:\n"
        "      - Analyzer.SetOutputLoss: { OutputPath: Q, Frequency: \"${G}\" }\n"
        "  - Analyzer.Clos\n";
    const auto procedure = workspace_.Write("bad.yaml", text);
    const auto run = RunToEnd(workspace_, procedure, {"--check"});
    EXPECT_EQ(run.status, 2);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"../b", "is not a plain name"},
        {"EXT", "is not one of"},
        {"Q,", "no RF path named \"Q\""},
        {"\"${G}\"", "no loop variable named G"},
        {"Analyzer.Clos", "(did you mean Close?)"},
    };
    ASSERT_EQ(run.err.size(), expected.size()) << run.ErrText();
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(run.err[i].rfind(PositionOf(procedure, text, expected[i].first), 0), 0u)
            << run.err[i];
        EXPECT_NE(run.err[i].find(expected[i].second), std::string::npos) << run.err[i];
    }
}

// A file larger than any procedure is refused before it is read.
TEST_F(RefusalTest, AFilePastTheSizeLimitIsNotRead)
{
    std::string text = kHead;
    while (text.size() <= (4u << 20))
        text += "  - Analyzer.CheckOption\n";
    const auto procedure = workspace_.Write("huge.yaml", text);
    ExpectRefused(procedure, "", "a procedure file holds at most 4 MiB", {"--check"});
}

// Block libraries come from the runtime's folder and from folders named with --library-dir.
TEST_F(RefusalTest, LibrariesAreFoundInNamedFoldersOnly)
{
    const auto folder = workspace_.Root() / "libraries";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::filesystem::path(VARNOCK_BIN_DIR) / "B_E2ENoDefault.so",
                               folder / "B_Elsewhere.so");
    const auto procedure =
        workspace_.Write("elsewhere.yaml", "blocks:\n  - { name: E, type: B_Elsewhere }\nsteps:\n"
                                           "  - E.Measure: { Label: x, Frequency: 1 }\n");
    const auto found =
        RunToEnd(workspace_, procedure, {"--check", "--library-dir", folder.string()});
    EXPECT_EQ(found.status, 0) << found.ErrText();
    EXPECT_EQ(found.OutText(), procedure.string() + ": 1 step(s), all parameters valid\n");
    const auto missing = RunToEnd(workspace_, procedure, {"--check"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.ErrText().find("B_Elsewhere.so not found"), std::string::npos)
        << missing.ErrText();
}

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
        workspace_.Write(c.file, c.content);
        const auto procedure =
            workspace_.Write("bad.yaml", Steps("", "  P: " + std::string(c.path) + "\n"));
        ExpectRefused(procedure, "", c.file, {});
    }
}

} // namespace
} // namespace E2E
