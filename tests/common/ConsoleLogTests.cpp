#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace Tollmark::Varnock;
using Testing::BlockWithFake;

namespace
{

struct FilterCase
{
    unsigned int blockLogLevel;
    int level;
    bool passes;
};

void PrintTo(const FilterCase& c, std::ostream* out)
{
    *out << "blockLogLevel " << c.blockLogLevel << ", level " << c.level;
}

class ConsoleFilter : public testing::TestWithParam<FilterCase>
{
};

TEST_P(ConsoleFilter, DecidesByLevelAndBlockLevel)
{
    const auto& c = GetParam();
    EXPECT_EQ(Common::BlockBase::PassesConsoleFilter(c.blockLogLevel, c.level), c.passes);

    // Every console form takes the same decision and hands on the same text.
    BlockWithFake fixture({.logLevel = c.blockLogLevel});
    auto& block = *fixture.block;
    block.SendLogConsole(c.level, "a %d", 1);
    block.SendLogConsole(c.level, 7, "a %d", 1);
    block.SendLogConsole(c.level, std::string("a 1"));
    block.SendLogConsole(c.level, 7, std::string("a 1"));
    block.SendSyncLogConsole(c.level, "a %d", 1);
    block.SendSyncLogConsole(c.level, 7, "a %d", 1);
    block.SendSyncLogConsole(c.level, std::string("a 1"));
    block.SendSyncLogConsole(c.level, 7, std::string("a 1"));

    const auto texts = fixture.runtime->ConsoleTexts();
    if (c.passes)
        EXPECT_EQ(texts, std::vector<std::string>(8, "a 1"));
    else
        EXPECT_TRUE(texts.empty());
    EXPECT_EQ(fixture.runtime->CountOf("SendSyncLogConsole"), c.passes ? 4u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, ConsoleFilter,
                         testing::Values(FilterCase{2, 3, false}, FilterCase{2, 2, true},
                                         FilterCase{2, 1, true}, FilterCase{1, -1, true},
                                         FilterCase{1, -2, true}, FilterCase{1, -3, true},
                                         FilterCase{4, 4, true}, FilterCase{4, 5, false},
                                         FilterCase{0, 1, false}, FilterCase{0, -1, false},
                                         FilterCase{4, 0, false}, FilterCase{3, 0, false}));

TEST(ConsoleLog, ColourAndLevelReachTheRuntimeUnchanged)
{
    BlockWithFake fixture({.logLevel = 3});
    fixture.block->SendLogConsole(2, 5, "x");
    const auto calls = fixture.runtime->CallsNamed("SendLogConsole");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"2", "5", "x"}));
}

TEST(ConsoleLog, FinishedTextIsNeverUsedAsAFormatAgain)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    block.SendLogConsole(1, "rate %s", "100%d%n%s");
    block.SendSyncLogConsole(1, 3, "%s", "50%");
    block.SendLogExecution("%s", "%x%%");
    EXPECT_EQ(fixture.runtime->ConsoleTexts(), (std::vector<std::string>{"rate 100%d%n%s", "50%"}));
    EXPECT_EQ(fixture.runtime->ExecutionTexts(), std::vector<std::string>{"%x%%"});
}

TEST(ConsoleLog, FormattedTextsAreCutTo1023Characters)
{
    BlockWithFake fixture;
    auto& block = *fixture.block;
    const std::string longText(1500, 'y');
    block.SendLogConsole(1, "%s", longText.c_str());
    block.SendSyncLogConsole(1, "%s!", std::string(1022, 'z').c_str());
    block.SendLogExecution("%s", longText.c_str());
    // Plain texts are handed on whole; only formatting cuts.
    block.SendLogConsole(1, longText);

    const auto texts = fixture.runtime->ConsoleTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], std::string(1023, 'y'));
    EXPECT_EQ(texts[1], std::string(1022, 'z') + "!");
    EXPECT_EQ(texts[2], longText);
    EXPECT_EQ(fixture.runtime->ExecutionTexts(), std::vector<std::string>{std::string(1023, 'y')});
}

TEST(ConsoleLog, ExecutionLogIsNotFiltered)
{
    BlockWithFake fixture({.logLevel = 0});
    fixture.block->SendLogExecution("step %d", 4);
    fixture.block->SendLogExecution(std::string("plain"));
    EXPECT_EQ(fixture.runtime->ExecutionTexts(), (std::vector<std::string>{"step 4", "plain"}));
}

TEST(ConsoleLog, SixDecimalsForPercentF)
{
    BlockWithFake fixture;
    fixture.block->SendLogConsole(3, "%f", 2.5);
    EXPECT_EQ(fixture.runtime->ConsoleTexts(), std::vector<std::string>{"2.500000"});
}

} // namespace
