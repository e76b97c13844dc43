// What the check of a procedure makes of labels, limits and expectations,
// generator variables and path tables, held against a small catalogue
// with a result table; and the plan's printout.
#include "runtime/procedure/Procedure.h"
#include "runtime/procedure/ResultUnits.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Each function serves one sort of check: Init has a text reply, SetOutputLoss takes a path and a
// frequency, and Harmonics has a numeric reply. The generator's power has limits, -50 to 20, for
// the checks on generator changes.
const char* const kDocument = R"(<Block id="B_Test">
  <ProvidedFunctions>
    <Function id="Init">
      <Reply id="ReplyMessage" type="char[...]" value=""/>
      <Parameter id="RefLevel" type="double" value="0"/>
    </Function>
    <Function id="SetOutputLoss">
      <Parameter id="OutputPath" type="RF_Path[LONGNAMELENGTH]"/>
      <Parameter id="Frequency" type="double"/>
    </Function>
    <Function id="Harmonics">
      <Reply id="Level" type="double"/>
    </Function>
  </ProvidedFunctions>
  <RequiredFunctions>
    <Function id="GetSigGenSettings">
      <Reply id="TMGeneratorPow" type="double" value="-10" min="-50" max="20"/>
    </Function>
  </RequiredFunctions>
</Block>)";

// The columns are separated by tabs, and two tabs in a row leave the unit of Source empty. "Harm.
// %i" is a pattern that covers a numbered family of results.
const char* const kResultTable = "# name, kind, unit, functions\n"
                                 "Output Loss\tresult\tdB\tSetOutputLoss\n"
                                 "Harm. %i\tresult\tdBm\tHarmonics\n"
                                 "Source\tresult\t\tHarmonics\n";

// Gives each test a folder with a path table and room for one procedure file, and a catalogue that
// knows the units of its results. The table has to lie in the same folder as the procedure, since
// the procedures name it as plain cable.csv.
class VerdictCheckTest : public ::testing::Test
{
protected:
    VerdictCheckTest() : catalogue_(BlockCatalogue::Parse(kDocument))
    {
        // The units come from a separate table and not from the definition document. They must be
        // set before a Load, as the checks of limits compare against them.
        catalogue_.SetUnits(ResultUnits::Parse(kResultTable));
        folder_ = std::filesystem::temp_directory_path() /
                  ("varnock-verdict-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // Comments may stand above the heading.
        std::ofstream(folder_ / "cable.csv") << "# cable A\n# measured at 23 C\n"
                                                "frequency MHz,loss dB\n500,1\n900,2\n";
    }
    ~VerdictCheckTest() override { std::filesystem::remove_all(folder_); }

    // Overwrites p.yaml each time, so expected messages can name a fixed file. Every block type
    // gets the same catalogue; unknown types are a matter for the tests of the procedure loader.
    Procedure Load(const std::string& yaml)
    {
        const auto file = folder_ / "p.yaml";
        std::ofstream(file) << yaml;
        return LoadProcedure(
            file, [this](const std::string&) -> const BlockCatalogue& { return catalogue_; });
    }

    // The faults of a procedure that does not load, "" for one that does.
    std::string Faults(const std::string& yaml)
    {
        // Catches ProcedureError alone; an exception of another type escapes and fails the test.
        try
        {
            Load(yaml);
            return "";
        }
        catch (const ProcedureError& e)
        {
            return e.what();
        }
    }

    BlockCatalogue catalogue_;
    std::filesystem::path folder_;
};

const std::string kHead = "blocks:\n  - { name: A, type: B_Test }\n"
                          "paths: { P: { loss: 1 }, CABLE: { table: cable.csv } }\n";
// Eight lines with three call steps: Init is test step 1, SetOutputLoss 2 and Harmonics 3. The
// loop runs its step twice, so the plan unrolls to four calls.
const std::string kSteps = "steps:\n"
                           "  - A.Init:\n"
                           "    label: init\n"
                           "  - loop: { F: [600, 800] }\n"
                           "    steps:\n"
                           "      - A.SetOutputLoss: { OutputPath: CABLE, Frequency: \"${F}\" }\n"
                           "        label: loss-1\n"
                           "  - A.Harmonics\n";

TEST_F(VerdictCheckTest, LabelsNameOneCallEachAndLimitsMayUseThem)
{
    // The limits name their steps by label (loss-1, init), by test-step id (3) or not at all. The
    // last two differ in the quotes alone, which decide between a number and a text.
    const auto p = Load(kHead +
                        "limits:\n"
                        "  - { result: Output Loss, max: 0, step: loss-1 }\n"
                        "  - { reply: ReplyMessage, step: init, equals: Init Okay }\n"
                        "  - { result: Harm. 3, max: -30, step: 3, unit: dBm }\n"
                        "  - { reply: Level, equals: 0.0 }\n"
                        "  - { reply: Level, equals: '0' }\n" +
                        kSteps);
    EXPECT_EQ(p.labels, (std::map<std::string, std::uint32_t>{{"init", 1}, {"loss-1", 2}}));
    ASSERT_EQ(p.limits.size(), 5u);
    EXPECT_EQ(p.limits[0].step, 2u) << "the label, resolved";
    // The label init stands for test step 1.
    EXPECT_EQ(p.limits[1].step, 1u);
    EXPECT_FALSE(p.limits[1].equalsNumber) << "a text";
    EXPECT_EQ(p.limits[3].equalsNumber, 0.0) << "a plain number is compared as one";
    EXPECT_FALSE(p.limits[4].equalsNumber) << "a quoted number is a text";
    EXPECT_EQ(p.limits[4].equals, "0");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
    const auto steps = p.plan.Unroll();
    EXPECT_EQ(std::get<PlannedCall>(steps[0]).label, "init");
    // Index 1 and 2 are the two passes of the loop, so this is the second one.
    EXPECT_EQ(std::get<PlannedCall>(steps[2]).label, "loss-1") << "in every iteration";
    EXPECT_EQ(std::get<PlannedCall>(steps[3]).label, "");
}

TEST_F(VerdictCheckTest, TheCheckRefusesOrWarnsOfLimitsTheStepsCannotMeet)
{
    // Faults are limits that contradict the catalogue or themselves: a wrong unit, an unknown
    // label, settings that exclude each other. A result that no step logs, or that the named step
    // never logs, brings a warning and the procedure still loads. "Harm. 5" shows that a unit is
    // also found through a pattern: it falls under "Harm. %i" in dBm, so dBc is refused.
    const struct
    {
        const char* what;
        std::string limit;
        std::string fault; // "" for none; "warning: ..." for a warning that does not stop it
    } cases[] = {
        {"a pattern's result", "{ result: Harm. 2, max: -30 }", ""},
        {"the table's unit", "{ result: Output Loss, max: 0, unit: dB }", ""},
        {"another unit", "{ result: Output Loss, max: 0, unit: dBm }",
         "limit for Output Loss is in dBm, the result in dB"},
        {"a pattern's unit", "{ result: Harm. 5, max: 0, unit: dBc }",
         "limit for Harm. 5 is in dBc, the result in dBm"},
        {"a text result expected", "{ result: Source, equals: Spectrum }", ""},
        {"a result no step logs", "{ result: Output Los, max: 0 }",
         "warning: no step of this procedure logs a result \"Output Los\" (did you mean Output "
         "Loss?)"},
        {"a step that never logs it", "{ result: Output Loss, max: 0, step: init }",
         "warning: test step 1 init (A.Init) never logs Output Loss (SetOutputLoss logs it"},
        {"a label no step has", "{ result: Output Loss, max: 0, step: los-1 }",
         "no call step has the label \"los-1\" (did you mean loss-1?)"},
        {"a test-step id past the last", "{ result: Output Loss, max: 0, step: 4 }",
         "no call step has test-step id 4 (the file has 3)"},
        {"a reply field of the step", "{ reply: Level, step: 3, max: 0 }", ""},
        {"a reply field the step lacks", "{ reply: Level, step: init, max: 0 }",
         "none of the functions it applies to (Init) has a reply field \"Level\""},
        {"a reply field no function has", "{ reply: ReplyMesage, equals: x }",
         "has a reply field \"ReplyMesage\" (did you mean ReplyMessage?)"},
        {"a reply with a unit", "{ reply: Level, max: 0, unit: dB }",
         "a reply field has no unit: to compare"},
        {"a result and a reply", "{ result: Source, reply: Level, max: 0 }",
         "either a result: or a reply: field"},
        {"equals beside max", "{ result: Source, equals: x, max: 0 }",
         "equals:/matches: and min:/max: do not go together"},
        {"equals beside matches", "{ result: Source, equals: x, matches: x }",
         "equals: and matches: do not go together"},
        {"a broken expression", "{ result: Source, matches: \"[a\" }",
         "limit matches: \"[a\" is not a regular expression"},
        {"a misspelt setting", "{ result: Source, equal: x }",
         "unknown limit setting \"equal\" (did you mean equals?"},
        {"a where no loop has", "{ result: Output Loss, max: 0, where: { f: 600 } }",
         "no loop has a variable \"f\" (did you mean F?)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto yaml = kHead + "limits:\n  - " + c.limit + "\n" + kSteps;
        const bool warning = c.fault.rfind("warning: ", 0) == 0;
        if (c.fault.empty() || warning)
        {
            // Declared outside the macro, because ASSERT_NO_THROW wraps its statement in a block
            // of its own and the result is needed afterwards.
            Procedure p;
            // If the load throws, Faults loads the text once more to show why.
            ASSERT_NO_THROW(p = Load(yaml)) << Faults(yaml);
            if (c.fault.empty())
                EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
            else
            {
                ASSERT_EQ(p.warnings.size(), 1u);
                // c.fault still has its "warning: " in front, so this also checks that the word
                // follows the position.
                EXPECT_NE(p.warnings[0].find("p.yaml:5:5: " + c.fault), std::string::npos)
                    << p.warnings[0];
            }
            continue;
        }
        const auto faults = Faults(yaml);
        EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
        // The column is left out, as a fault may point at a single setting inside the entry and
        // not at its start.
        EXPECT_NE(faults.find("p.yaml:5:"), std::string::npos) << "at the entry: " << faults;
    }
}

TEST_F(VerdictCheckTest, WarningsComeInTheFirstPassBesideTheFaults)
{
    const auto faults =
        Faults(kHead + "limits:\n  - { result: Output Los, max: 0 }\n" + kSteps + "  - A.Fly\n");
    EXPECT_NE(faults.find("p.yaml:5:5: warning: no step of this procedure logs"), std::string::npos)
        << faults;
    EXPECT_NE(faults.find("p.yaml:14:5: block type B_Test has no function \"Fly\""),
              std::string::npos)
        << faults;
    EXPECT_LT(faults.find("warning"), faults.find("Fly")) << "in file order";
}

TEST_F(VerdictCheckTest, StepLabelsAreCheckedWhereTheyStand)
{
    // The labels are pasted into the YAML as written, so the inner quotes belong to the file. A
    // number is refused because "step: 42" in a limit could then mean the label or the id.
    const struct
    {
        const char* label;
        const char* fault;
    } cases[] = {
        {"after_dpd-2", ""},
        {"\"\"", "a step label must not be empty"},
        {"\"a b\"", "may hold letters, digits, _ and - only"},
        {"\"x.y\"", "may hold letters, digits, _ and - only"},
        {"42", "is a number, which a limit's step: reads as a test-step id"},
        {"init", "step label \"init\" is taken by test step 1"},
        {"[a, b]", "label must be a single value"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto faults = Faults(kHead + kSteps + "  - A.Init:\n    label: " + c.label + "\n");
        if (*c.fault == '\0')
            EXPECT_EQ(faults, "");
        else
        {
            EXPECT_NE(faults.find("p.yaml:13:12: "), std::string::npos) << faults;
            EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
        }
    }
}

TEST_F(VerdictCheckTest, GeneratorChangesTakeLoopVariablesCheckedInEveryIteration)
{
    // Each of the two passes gives a generator change and a call, four steps in all, with the
    // changes at indices 0 and 2. A plan can hold both kinds, so the tests pick the kind with
    // std::get.
    const auto p = Load(kHead + "steps:\n  - loop: { Drive: [-5, 2.5] }\n    steps:\n"
                                "      - generator: { TMGeneratorPow: \"${Drive}\" }\n"
                                "      - A.Init\n");
    const auto steps = p.plan.Unroll();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(std::get<PlannedGeneratorChange>(steps[0]).settings.at("TMGeneratorPow"), "-5");
    EXPECT_EQ(std::get<PlannedGeneratorChange>(steps[2]).settings.at("TMGeneratorPow"), "2.5");

    // -5 is allowed and 25 lies above the maximum of 20. The second pass alone is wrong, so the
    // check has to try every value of the loop. The position is that of the "${Drive}" text in the
    // step, not of the 25 in the loop.
    const auto faults = Faults(kHead + "steps:\n  - loop: { Drive: [-5, 25] }\n    steps:\n"
                                       "      - generator: { TMGeneratorPow: \"${Drive}\" }\n");
    EXPECT_NE(faults.find("p.yaml:7:38: generator setting TMGeneratorPow: 25 is outside the "
                          "limits -50 to 20"),
              std::string::npos)
        << faults;
    EXPECT_NE(Faults(kHead + "generator: { TMGeneratorPow: \"${Drive}\" }\nsteps: []\n")
                  .find("is not a number"),
              std::string::npos)
        << "the generator: section is read before any loop";
}

TEST_F(VerdictCheckTest, AFrequencyOutsideAPathTableIsRefusedWithTheTablesRange)
{
    EXPECT_EQ(Faults(kHead + kSteps), "") << "600 and 800 lie in the table";
    // 1000 lies past the table's last row at 900 MHz. The message names the table's file and its
    // range, and points at the frequency's value in column 54.
    const auto fixed =
        Faults(kHead + "steps:\n  - A.SetOutputLoss: { OutputPath: CABLE, Frequency: 1000 }\n");
    EXPECT_NE(fixed.find("p.yaml:5:54: SetOutputLoss.Frequency 1000 MHz is outside path CABLE "
                         "(cable.csv: 500 MHz to 900 MHz)"),
              std::string::npos)
        << fixed;
    // 500 is the table's first row and still counts as inside; 450 lies below it.
    const auto looped = Faults(kHead + "steps:\n  - loop: { F: [500, 450] }\n    steps:\n"
                                       "      - A.SetOutputLoss: { OutputPath: CABLE, "
                                       "Frequency: \"${F}\" }\n");
    EXPECT_NE(looped.find("450 MHz is outside path CABLE"), std::string::npos) << looped;
    // The good value of the same loop must not be reported along with the bad one.
    EXPECT_EQ(looped.find("500 MHz is outside"), std::string::npos) << looped;
}

TEST_F(VerdictCheckTest, ThePlanPrintsEveryCallAndFoldsLongLoops)
{
    // Init runs once and the repeat runs 5 times 2 calls, which makes the 11 steps of the heading.
    const auto p =
        Load(kHead + "steps:\n  - A.Init\n  - repeat: 5\n    steps:\n"
                     "      - loop: { F: [600, 800] }\n        steps:\n"
                     "          - A.SetOutputLoss: { OutputPath: P, Frequency: \"${F}\" }\n"
                     "            label: loss\n");
    std::vector<std::string> lines;
    // PrintPlan hands over one line at a time, so the test can collect them without capturing an
    // output stream.
    PrintPlan(p.plan, [&](const std::string& line) { lines.push_back(line); });
    // Of the five repeats the first and the last are printed; the three between them are folded
    // into one line with their 3 x 2 = 6 steps. The loop of two has nothing between its ends and
    // is printed in full. Indentation follows the nesting.
    const std::vector<std::string> expected = {
        (folder_ / "p.yaml").string() + ": 11 step(s)",
        "A.Init, test step 1: RefLevel=0",
        "repeat 1 of 5",
        "  loop 1 of 2: F=600",
        "    A.SetOutputLoss (F=600), test step 2 loss, loop 1: OutputPath=P, Frequency=600",
        "  loop 2 of 2: F=800",
        "    A.SetOutputLoss (F=800), test step 2 loss, loop 2: OutputPath=P, Frequency=800",
        "... repeats 2 to 4 of 5 not shown (6 step(s))",
        "repeat 5 of 5",
        "  loop 1 of 2: F=600",
        "    A.SetOutputLoss (F=600), test step 2 loss, loop 1: OutputPath=P, Frequency=600",
        "  loop 2 of 2: F=800",
        "    A.SetOutputLoss (F=800), test step 2 loss, loop 2: OutputPath=P, Frequency=800",
    };
    EXPECT_EQ(lines, expected);

    lines.clear();
    // The 4 caps the lines of the plan. The heading and the closing note do not count towards it,
    // which gives 1 + 4 + 1 lines.
    PrintPlan(p.plan, [&](const std::string& line) { lines.push_back(line); }, {3, 4});
    EXPECT_EQ(lines.size(), 6u) << "the header, four lines, and where it stopped";
    EXPECT_EQ(lines.back(), "... the plan goes on past the first 4 lines");
}

TEST(ResultUnits, NamesAndPatterns)
{
    // %i and %d stand for a whole number with an optional minus sign. At least one digit is
    // needed, so "Harm. " fails, and the rest of the name must match to its end, so "Harm. 2x"
    // fails too. A lone % at the end of a pattern stands for itself, as in "100%".
    const struct
    {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"Harm. %i", "Harm. 2", true},
        {"Harm. %i", "Harm. 12", true},
        {"Harm. %i", "Harm. -3", true},
        {"Harm. %i", "Harm. ", false},
        {"Harm. %i", "Harm. 2x", false},
        {"Harm. %i", "Harm 2", false},
        {"EVM", "EVM", true},
        {"EVM", "EVM2", false},
        {"%d dB", "3 dB", true},
        {"100%", "100%", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameMatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;

    const auto table = ResultUnits::Parse(kResultTable);
    // Find returns a pointer, null for a name that no row covers. It is asserted here because the
    // lines below follow it.
    ASSERT_NE(table.Find("Harm. 4"), nullptr);
    EXPECT_EQ(table.Find("Harm. 4")->unit, "dBm");
    EXPECT_TRUE(table.Find("Harm. 4")->LoggedBy("Harmonics"));
    EXPECT_EQ(table.Find("Source")->unit, "");
    EXPECT_EQ(table.Find("Gain"), nullptr);
    // An empty table is valid and is not an error.
    EXPECT_TRUE(ResultUnits::Parse("").Empty());
    // This row ends after the unit and has no column for the functions.
    EXPECT_THROW(ResultUnits::Parse("EVM\tresult\t%\n"), CatalogueError);
    // All four columns are present, but "value" is not accepted as a kind.
    EXPECT_THROW(ResultUnits::Parse("EVM\tvalue\t%\tMeasureEvm\n"), CatalogueError);
}

} // namespace
