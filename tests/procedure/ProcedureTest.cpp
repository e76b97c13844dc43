#include "runtime/procedure/Procedure.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// A small catalogue with one function of each kind of rule.
const char* const kDocument = R"(<Block id="B_Test">
  <ProvidedFunctions>
    <Function id="Init">
      <Reply id="ReplyMessage" type="char[...]" value=""/>
      <Parameter id="VisaResource" type="VISA_Resource[LONGNAMELENGTH]" value="TCPIP::10.0.0.1::hislip0"/>
      <Parameter id="RefLevel" type="double" value="29.5" min="-130" max="30"/>
      <Parameter id="RefOsc" type="char[SHORTNAMELENGTH]" value="E10"><enum><item value="INT">Internal</item><item value="E10">External</item></enum></Parameter>
      <Parameter id="Ip" type="char[LONGNAMELENGTH]" value="10.0.0.2" regex="^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$" errmsg="IP address required"/>
      <Parameter id="Force" type="bool" value="TRUE"/>
    </Function>
    <Function id="SetOutputLoss">
      <Parameter id="OutputPath" type="RF_Path[LONGNAMELENGTH]"/>
      <Parameter id="Frequency" type="double"/>
    </Function>
    <Function id="CheckOption">
      <Parameter id="Option" type="char[SHORTNAMELENGTH]" value="Q27"/>
      <Parameter id="Count" type="int" value="1" min="0" max="10"/>
    </Function>
  </ProvidedFunctions>
  <RequiredFunctions>
    <Function id="GetSigGenSettings">
      <Reply id="TMGeneratorPow" type="double" value="-10"/>
      <Reply id="WvName" type="char[LONGNAMELENGTH]" value=""/>
    </Function>
  </RequiredFunctions>
</Block>)";

class ProcedureTest : public ::testing::Test
{
protected:
    ProcedureTest() : catalogue_(BlockCatalogue::Parse(kDocument)) {}

    std::filesystem::path Write(const std::string& yaml)
    {
        const auto path = std::filesystem::temp_directory_path() /
                          ("varnock-proc-" + std::to_string(::getpid()) + ".yaml");
        std::ofstream(path) << yaml;
        files_.push_back(path);
        return path;
    }
    ~ProcedureTest() override
    {
        for (const auto& f : files_)
            std::filesystem::remove(f);
    }

    Procedure Load(const std::string& yaml, const std::vector<Override>& overrides = {},
                   int repeat = 1)
    {
        return LoadProcedure(
            Write(yaml),
            [this](const std::string& type) -> const BlockCatalogue&
            {
                if (type != "B_Test")
                    throw CatalogueError("library B_Test2.so not found");
                return catalogue_;
            },
            overrides, repeat);
    }

    static PlannedCall Call(const Procedure& p, std::size_t i)
    {
        return std::get<PlannedCall>(p.plan.Unroll().at(i));
    }

    BlockCatalogue catalogue_;
    std::vector<std::filesystem::path> files_;
};

const char* const kHead = "blocks:\n  - { name: A, type: B_Test }\n";
// After the steps, so that the steps' positions stay where the cases say.
const char* const kPaths = "paths: { DUT: { loss: 1 }, X: { loss: 2 } }\n";

TEST_F(ProcedureTest, CompletesCallsWithDefaultsInRecordOrder)
{
    const auto p = Load(std::string(kHead) + "steps:\n  - A.Init: { RefLevel: 10, Force: 0 }\n"
                                             "  - A.CheckOption\n");
    ASSERT_EQ(p.plan.StepCount(), 2u);
    const auto init = Call(p, 0);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VisaResource", "TCPIP::10.0.0.1::hislip0"},
        {"RefLevel", "10"},
        {"RefOsc", "E10"},
        {"Ip", "10.0.0.2"},
        {"Force", "false"}};
    EXPECT_EQ(init.parameters, expected);
    EXPECT_EQ(Call(p, 1).parameters.front().second, "Q27");
    EXPECT_EQ(init.context.testStepId, 1u);
    EXPECT_EQ(Call(p, 1).context.testStepId, 2u);
    EXPECT_EQ(p.blocks.front().label, "A");
}

TEST_F(ProcedureTest, LoopsStampLoopNumbersAndSubstituteValues)
{
    const auto p =
        Load(std::string(kHead) +
                 "steps:\n"
                 "  - A.CheckOption\n"
                 "  - loop: { Frequency: [1920, 1950] }\n"
                 "    steps:\n"
                 "      - A.SetOutputLoss: { OutputPath: DUT, Frequency: \"${Frequency}\" }\n"
                 "  - repeat: 2\n"
                 "    steps: [ A.CheckOption ]\n" +
                 kPaths,
             {}, 2);
    ASSERT_EQ(p.plan.StepCount(), 10u); // (1 + 2 + 2) x 2 repetitions
    const auto second = Call(p, 2);
    EXPECT_EQ(second.parameters.at(1).second, "1950");
    EXPECT_EQ(second.context.loopNumber, 2u);
    EXPECT_EQ(second.context.loopValues, "Frequency=1950");
    EXPECT_EQ(second.context.testStepId, 2u) << "an iteration keeps its step's id";
    EXPECT_EQ(Call(p, 4).context.loopNumber, 2u);
    EXPECT_EQ(Call(p, 4).context.testStepId, 3u);
    EXPECT_EQ(Call(p, 5).context.repetition, 2u);
}

TEST_F(ProcedureTest, AnAliasedStepKeepsItsIdAndRunsWhereverItIsNamed)
{
    const auto p = Load(std::string(kHead) + "steps:\n"
                                             "  - &check A.CheckOption: { Count: 3 }\n"
                                             "  - repeat: 2\n"
                                             "    steps: [ *check, A.Init ]\n");
    const auto steps = p.plan.Unroll();
    ASSERT_EQ(steps.size(), 5u);
    std::vector<std::pair<std::string, std::uint32_t>> order;
    for (const auto& step : steps)
    {
        const auto& call = std::get<PlannedCall>(step);
        order.emplace_back(call.function, call.context.testStepId);
    }
    EXPECT_EQ(
        order,
        (std::vector<std::pair<std::string, std::uint32_t>>{
            {"CheckOption", 1}, {"CheckOption", 1}, {"Init", 2}, {"CheckOption", 1}, {"Init", 2}}));
    EXPECT_EQ(std::get<PlannedCall>(steps[3]).parameters.at(1).second, "3");
}

// A million steps are held as the file writes them: memory does not grow
// with the counts, and the walk can stop anywhere.
TEST_F(ProcedureTest, RepeatsAndLoopsAreWalkedNotUnrolled)
{
    const auto p = Load(std::string(kHead) +
                        "steps:\n"
                        "  - repeat: 1000\n"
                        "    steps:\n"
                        "      - loop: { F: [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] }\n"
                        "        steps:\n"
                        "          - repeat: 100\n"
                        "            steps:\n"
                        "              - A.SetOutputLoss: { OutputPath: X, "
                        "Frequency: \"${F}\" }\n" +
                        kPaths);
    EXPECT_EQ(p.plan.StepCount(), 1'000'000u);
    EXPECT_EQ(p.plan.nodes.size(), 4u);
    std::uint64_t seen = 0;
    std::string last;
    p.plan.ForEach(
        [&](const PlannedStep& step)
        {
            last = std::get<PlannedCall>(step).parameters.at(1).second;
            return ++seen < 250;
        });
    EXPECT_EQ(seen, 250u);
    EXPECT_EQ(last, "3") << "steps 201..300 run with the third value";
}

TEST_F(ProcedureTest, OverridesReplaceValuesAndMustMatchACall)
{
    const auto p = Load(std::string(kHead) + "steps: [ A.CheckOption ]\n",
                        {Override::Parse("A.CheckOption.Option=K18")});
    EXPECT_EQ(Call(p, 0).parameters.front().second, "K18");
    EXPECT_THROW(Load(std::string(kHead) + "steps: [ A.CheckOption ]\n",
                      {Override::Parse("A.Init.RefLevel=3")}),
                 ProcedureError);
    EXPECT_THROW(Override::Parse("A.Init=3"), ProcedureError);
}

struct BadCase
{
    const char* name;
    const char* steps;
    const char* message; // part of the message, after the position
};

const BadCase kBad[] = {
    {"unknown block", "  - B.Init\n", "4:5: no block instance named \"B\""},
    {"unknown function", "  - A.Fly\n", "4:5: block type B_Test has no function \"Fly\""},
    {"unknown parameter", "  - A.Init: { Nope: 1 }\n", "4:15: Init has no parameter \"Nope\""},
    {"wrong type", "  - A.Init: { RefLevel: high }\n",
     "4:25: Init.RefLevel: \"high\" is not a number"},
    {"outside limits", "  - A.Init: { RefLevel: 31 }\n",
     "Init.RefLevel: 31 is outside the limits -130 to 30"},
    {"not a choice", "  - A.Init: { RefOsc: EXT }\n", "\"EXT\" is not one of INT, E10"},
    {"pattern", "  - A.Init: { Ip: x.y }\n",
     "does not match ^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$ (IP address required)"},
    {"bool", "  - A.Init: { Force: maybe }\n", "\"maybe\" is not a bool"},
    {"int", "  - A.CheckOption: { Count: 1.5 }\n", "\"1.5\" is not an int"},
    {"text too long", "  - A.CheckOption: { Option: abcdefghijklmnopqrstuvwxyz01234 }\n",
     "the text has 31 bytes; the field holds at most 29"},
    {"number without default", "  - A.SetOutputLoss: { OutputPath: X }\n",
     "SetOutputLoss.Frequency (double) has no default and must be given"},
    {"unknown loop variable", "  - A.SetOutputLoss: { OutputPath: X, Frequency: \"${F}\" }\n",
     "no loop variable named F here"},
};

TEST_F(ProcedureTest, RefusesBadStepsWithTheirPosition)
{
    for (const auto& c : kBad)
    {
        SCOPED_TRACE(c.name);
        try
        {
            Load(std::string(kHead) + "steps:\n" + c.steps + kPaths);
            ADD_FAILURE() << "loaded";
        }
        catch (const ProcedureError& e)
        {
            ASSERT_EQ(e.Messages().size(), 1u) << e.what();
            EXPECT_NE(e.Messages()[0].find(c.message), std::string::npos) << e.what();
            EXPECT_NE(e.Messages()[0].find(".yaml:4:"), std::string::npos) << e.what();
        }
    }
}

TEST_F(ProcedureTest, RefusesBadSectionsAndNames)
{
    const std::string longName(64, 'n');
    const struct
    {
        std::string yaml;
        std::string message;
    } cases[] = {
        {"blocks:\n  - { name: " + longName + ", type: B_Test }\nsteps: []\n",
         "has 64 bytes; at most 63 fit"},
        {"blocks:\n  - { name: A, type: B_Test2 }\nsteps: []\n", "library B_Test2.so not found"},
        {std::string(kHead) + "generator: { Power: 1 }\nsteps: []\n",
         "unknown generator setting \"Power\" (known: TMGeneratorPow, WvName)"},
        {std::string(kHead) + "paths: { P: { table: missing.csv } }\nsteps: []\n", "not found"},
        {std::string(kHead) + "step: []\n", "unknown section \"step\""},
        {std::string(kHead) + "steps: [\n", "end of sequence"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        try
        {
            Load(c.yaml);
            ADD_FAILURE() << "loaded";
        }
        catch (const ProcedureError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ProcedureTest, AnRfPathLeftEmptyIsPointedOutButLoads)
{
    const struct
    {
        std::string step;
        std::string warning; // empty: none
    } cases[] = {
        {"  - A.SetOutputLoss: { Frequency: 1 }\n",
         ".yaml:4:5: warning: SetOutputLoss.OutputPath names no RF path; a step that applies "
         "its loss fails"},
        {"  - A.SetOutputLoss: { OutputPath: \"\", Frequency: 1 }\n",
         ".yaml:4:36: warning: SetOutputLoss.OutputPath names no RF path"},
        {"  - A.SetOutputLoss: { OutputPath: DUT, Frequency: 1 }\n", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        const auto p = Load(std::string(kHead) + "steps:\n" + c.step + kPaths);
        EXPECT_EQ(p.plan.StepCount(), 1u);
        if (c.warning.empty())
        {
            EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
            continue;
        }
        ASSERT_EQ(p.warnings.size(), 1u);
        EXPECT_NE(p.warnings.front().find(c.warning), std::string::npos) << p.warnings.front();
    }
}

} // namespace

namespace
{

TEST(BlockCatalogue, ReadsTheAnalyzerBlocksDocumentAndItsDefaultsPassTheirRules)
{
    std::ifstream in(VARNOCK_DEFINITION_DOCUMENT, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const auto catalogue = BlockCatalogue::Parse(text.str());
    EXPECT_EQ(catalogue.BlockType(), "B_DeviceTMAnalyzer");
    EXPECT_EQ(catalogue.Functions().size(), 33u);
    ASSERT_NE(catalogue.RequiredFunction("GetSigGenSettings"), nullptr);
    EXPECT_EQ(catalogue.RequiredFunction("GetSigGenSettings")->replies.size(), 10u);
    EXPECT_EQ(catalogue.DeviceParameters().size(), 21u);
    for (const auto& function : catalogue.Functions())
        for (const auto& parameter : function.parameters)
            if (parameter.defaultValue)
            {
                SCOPED_TRACE(function.id + "." + parameter.id);
                EXPECT_NO_THROW(parameter.Check(*parameter.defaultValue));
            }
}

} // namespace
