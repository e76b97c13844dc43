// In-process tests of the engine's pieces where a socket adds nothing:
// framing across arbitrary splits, size caps, pattern matching, the DPD's
// order texts.

#include "sim/core/CommandTable.h"
#include "sim/core/ScpiFramer.h"
#include "sim/core/ScpiParser.h"
#include "sim/core/ScpiSession.h"
#include "sim/model/Instrument.h"
#include "sim/model/PaModel.h"
#include "sim/signal/Predistorter.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Sim;

namespace
{
std::vector<FramedMessage> Frame(ScpiFramer& framer, std::string_view bytes, std::size_t chunk)
{
    std::vector<FramedMessage> out;
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        framer.Feed(bytes.substr(i, chunk),
                    [&](FramedMessage&& m) { out.push_back(std::move(m)); });
    return out;
}
} // namespace

TEST(SimFramer, SplitsAtLineFeedsOutsideStringsAndBlocksWhateverTheChunks)
{
    const std::string stream = std::string("*IDN?\r\n") + "A 'x\ny';B \"q\"\"\n\"\n" +
                               "MMEM:DATA 'f', #212ab\ncd\nef\n\n;*OPC?\n" + "V #H1F\n" +
                               "W #0bin\n";
    const std::vector<std::string> expected = {"*IDN?", "A 'x\ny';B \"q\"\"\n\"",
                                               "MMEM:DATA 'f', #212ab\ncd\nef\n\n;*OPC?", "V #H1F",
                                               "W #0bin"};
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 1000u})
    {
        ScpiFramer framer;
        const auto messages = Frame(framer, stream, chunk);
        ASSERT_EQ(messages.size(), expected.size()) << chunk;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(messages[i].text, expected[i]) << chunk;
        EXPECT_FALSE(framer.MidMessage());
    }
}

TEST(SimFramer, OversizedBlockIsSkippedUnstoredAndTheStreamStaysInStep)
{
    ScpiFramer framer(/*maxBlockBytes=*/8, /*maxTextBytes=*/64);
    const auto messages = Frame(framer, "MMEM:DATA 'f', #220aaaaaaaaaaaaaaaaa\nbb\n*OPC?\n", 5);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].error, -161);
    EXPECT_TRUE(messages[0].text.empty());
    EXPECT_EQ(messages[1].text, "*OPC?");
}

TEST(SimFramer, LargeBlocksArriveByteExactAndAFramerMovedOrResetMidBlockIsSafe)
{
    // Two blocks past the size whose room is prefaulted while it arrives, and
    // past the window of present pages ahead of the bytes: the room grows
    // several times and the window moves along inside each block.
    std::string data(24u << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 % 251);
    const std::string command = "MMEM:DATA 'f', #8" + std::to_string(data.size());
    const std::string stream = command + data + ";" + command + data + "\n*OPC?\n";
    ScpiFramer framer;
    const auto messages = Frame(framer, stream, 256 * 1024);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[0].text == command + data + ";" + command + data);
    EXPECT_EQ(messages[1].text, "*OPC?");

    // Cut off in the middle of a block: moved away, reset, destroyed.
    ScpiFramer cut;
    Frame(cut, stream.substr(0, 5u << 20), 1u << 20);
    ScpiFramer moved(std::move(cut));
    EXPECT_TRUE(moved.MidMessage());
    moved = ScpiFramer{};
    EXPECT_FALSE(moved.MidMessage());
    ScpiFramer again;
    Frame(again, stream.substr(0, 3u << 20), 1u << 20);
}

TEST(SimFramer, OverlongTextIsDiscardedToTheNextLineFeed)
{
    ScpiFramer framer(8, 16);
    const auto messages = Frame(framer, std::string(100, 'A') + "\n*OPC?\n", 9);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].error, -363);
    EXPECT_EQ(messages[1].text, "*OPC?");
}

TEST(SimParser, ReadsHeadersAndEveryParameterKind)
{
    MessageReader reader(
        ":CONF:PSW:Z2:RES? 1.5e3 MHz, -2GHz,.5, 5E, ON, 'a''b', \"c\", #203xyz, #B101;*OPC?");
    ProgramUnit unit;
    std::optional<ParseError> error;
    ASSERT_TRUE(reader.Next(unit, error));
    EXPECT_TRUE(unit.absolute);
    EXPECT_TRUE(unit.query);
    ASSERT_EQ(unit.path.size(), 4u);
    EXPECT_EQ(unit.path[2].name, "Z");
    EXPECT_EQ(unit.path[2].suffix, 2);
    ASSERT_EQ(unit.params.size(), 9u);
    EXPECT_DOUBLE_EQ(unit.params[0].number, 1500);
    EXPECT_EQ(unit.params[0].suffix, "MHZ");
    EXPECT_DOUBLE_EQ(unit.params[1].number, -2);
    EXPECT_EQ(unit.params[1].suffix, "GHZ");
    EXPECT_DOUBLE_EQ(unit.params[2].number, 0.5);
    EXPECT_EQ(unit.params[3].suffix, "E"); // not an exponent: no digit follows
    EXPECT_EQ(unit.params[4].kind, ParamKind::Character);
    EXPECT_EQ(unit.params[5].text, "a'b");
    EXPECT_EQ(unit.params[6].text, "c");
    EXPECT_EQ(unit.params[7].kind, ParamKind::Block);
    EXPECT_EQ(unit.params[7].block, "xyz");
    EXPECT_DOUBLE_EQ(unit.params[8].number, 5);
    ASSERT_TRUE(reader.Next(unit, error));
    EXPECT_TRUE(unit.common);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(SimCommandTable, MatchesLongAndShortFormsOptionalNodesAndSuffixRanges)
{
    CommandTable table;
    table.Add("[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]");
    table.Add("[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>");
    table.Add("CALCulate<1-16>:MARKer<1-16>:Y");
    struct Case
    {
        std::vector<Mnemonic> path;
        const char* pattern; // nullptr: no match
        std::vector<int> suffixes;
        int error;
    };
    const Case cases[] = {
        {{{"POW"}, {"ACH"}, {"BAND"}}, "[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]", {1}, 0},
        {{{"sense"}, {"power"}, {"achannel"}, {"bandwidth"}, {"chan", 7}},
         "[SENSe]:POWer:ACHannel:BANDwidth[:CHANnel<1-18>]",
         {7},
         0},
        {{{"POW"}, {"ACH"}, {"BAND"}, {"ALT", 3}},
         "[SENSe]:POWer:ACHannel:BANDwidth:ALTernate<1-11>",
         {3},
         0},
        {{{"POW"}, {"ACH"}, {"BAND"}, {"ALT", 12}}, nullptr, {}, -114},
        {{{"POWE"}, {"ACH"}, {"BAND"}}, nullptr, {}, -113}, // neither short nor long form
        {{{"CALC", 2}, {"MARK", 4}, {"Y"}}, "CALCulate<1-16>:MARKer<1-16>:Y", {2, 4}, 0},
        {{{"CALC"}, {"MARK"}}, nullptr, {}, -113},
    };
    for (const Case& c : cases)
    {
        const MatchResult m = table.Match(c.path, false);
        if (c.pattern == nullptr)
        {
            EXPECT_EQ(m.entry, nullptr);
            EXPECT_EQ(m.error, c.error);
            continue;
        }
        ASSERT_NE(m.entry, nullptr) << c.pattern;
        EXPECT_EQ(m.entry->pattern.text, c.pattern);
        EXPECT_EQ(m.suffixes, c.suffixes);
    }
}

TEST(SimDpdModel, OrderTexts)
{
    struct Case
    {
        const char* text;
        std::optional<std::pair<int, int>> order;
    };
    for (const Case& c :
         {Case{"1-9", std::pair{1, 9}}, Case{"0-7", std::pair{0, 7}}, Case{"3", std::pair{3, 3}},
          Case{"19", std::pair{19, 19}}, Case{"9-1", std::nullopt}, Case{"1-20", std::nullopt},
          Case{"", std::nullopt}, Case{"1-9x", std::nullopt}, Case{"-3", std::nullopt},
          Case{"3 ", std::nullopt}})
        EXPECT_EQ(Predistorter::ParseOrder(c.text), c.order) << c.text;
}

// An instrument with a storage folder of its own and one session of it.
class SimSession : public ::testing::Test
{
protected:
    static InstrumentConfig Config(const std::string& dir)
    {
        InstrumentConfig config;
        config.storage = dir;
        return config;
    }
    ~SimSession() override { std::filesystem::remove_all(dir_); }

    std::string dir_ = []
    {
        std::string dir = (std::filesystem::temp_directory_path() / "sim-unit-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return dir;
    }();
    Instrument instrument_{Config(dir_)};
    std::unique_ptr<ScpiSession> session_ = instrument_.NewSession();
};

// A transport with its own message end (as HiSLIP will be) hands whole
// messages to Execute(); line feeds inside them are plain data.
TEST_F(SimSession, ExecuteTakesWholeMessagesFromAnyTransport)
{
    EXPECT_EQ(session_->Execute("*IDN?;*OPC?").bytes, "Tollmark,ZR9-26,100005,2.30.03;1\n");
    EXPECT_EQ(session_->Execute("CALC:MARK:FUNC:POW:PRES 'a\nb';PRES?").bytes, "'a\nb'\n");
    EXPECT_EQ(session_->Execute("CALC:MARK:FUNC:POW:PRES 'open").bytes, "");
    EXPECT_EQ(session_->Execute("SYST:ERR?").bytes,
              "-151,\"Invalid string data;string not terminated: CALC:MARK:FUNC:POW:PRES\"\n");
    EXPECT_EQ(session_->StatusByte(), 0);
}

TEST_F(SimSession, BlockAnswersGiveTheLengthOfTheBytesWrittenInPlace)
{

    // Room for more than came (a file that shrank while it was read): the
    // header tells the bytes there are, after an earlier item of the unit.
    struct Case
    {
        std::size_t room, written;
        std::string answer;
    };
    for (const Case& c : {Case{5, 5, "1,#15abcde"}, Case{12, 3, "1,#13abc"}, Case{10, 0, "1,#10"},
                          Case{0, 0, "1,#10"}})
    {
        Context ctx(*session_, instrument_.Settings());
        ctx.Respond("1");
        char* room = ctx.OpenBlock(c.room);
        std::memcpy(room, "abcdefghijkl", c.written);
        ctx.CloseBlock(c.written);
        EXPECT_EQ(ctx.TakeResponse(), c.answer) << c.room << " " << c.written;
    }

    // A file read back whole, large enough for its room to be made present
    // ahead (huge pages where the system gives them), small and empty.
    std::string large(9u << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 + (i >> 13));
    const std::string header = "#7" + std::to_string(large.size());
    EXPECT_EQ(session_->Execute("MMEM:DATA 'l.bin'," + header + large + ";*OPC?").bytes, "1\n");
    EXPECT_EQ(session_->Execute("MMEM:DATA? 'l.bin'").bytes, header + large + "\n");
    EXPECT_EQ(session_->Execute("MMEM:DATA 's.bin',#15a\nb;c;DATA 'e.bin',#10").bytes, "");
    EXPECT_EQ(session_->Execute("*OPC?;MMEM:DATA? 's.bin';DATA? 'e.bin'").bytes,
              "1;#15a\nb;c;#10\n");
    EXPECT_EQ(session_->Execute("MMEM:DATA? 'none.bin';:SYST:ERR?").bytes,
              "-256,\"File name not found;C:\\T_M\\Instr\\user\\none.bin\"\n");
}
