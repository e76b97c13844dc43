// The block-function channel: requests as the block parses them and answers
// as the runtime reads them.

#include "common/link/BlockFunctionCodec.h"
#include "tests/link/LinkTestBytes.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Common::Link;
using namespace LinkTest;

namespace
{

const ByteVector kToken = B({0x11, 0, 0, 0, 0, 0, 0, 0x22});

ByteVector ExecuteMessage(const ByteVector& record)
{
    return Cat(
        {U32(0), T("Analyzer"), T("spare"), T("Init"), T("tag"), record, kToken, T("route")});
}

} // namespace

TEST(BlockRequestParsing, ExecuteRequestFields)
{
    const ByteVector record = Record(30);
    const ByteVector message = ExecuteMessage(record);
    ExecuteRequest request = ParseExecuteRequest(message);
    EXPECT_EQ(request.blockName, "Analyzer");
    EXPECT_EQ(request.spareText, "spare");
    EXPECT_EQ(request.functionId, "Init");
    EXPECT_EQ(request.resultTag, "tag");
    EXPECT_EQ(AsText(request.record), View(record));
    EXPECT_EQ(AsText(request.token), View(kToken));
    EXPECT_EQ(request.replyRoute, "route");
    EXPECT_EQ(EncodeExecuteRequest(request), message);
}

TEST(BlockRequestParsing, ShortRequestsNameTheMissingField)
{
    auto record = [](int sizeField, std::size_t length)
    {
        ByteVector r = Record(length);
        StoreU32(r.data() + 17, static_cast<std::uint32_t>(sizeField));
        return r;
    };
    struct Case
    {
        const char* what;
        ByteVector message;
        const char* expected;
    };
    const Case cases[] = {
        {"command cut", B({0, 0}), "command"},
        {"blockName without NUL", Cat({U32(0), T("Analyzer", false)}), "blockName"},
        {"resultTag without NUL", Cat({U32(0), T("A"), T("s"), T("f"), T("tag", false)}),
         "resultTag"},
        {"record header cut", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), ByteVector(20, 0)}),
         "25-byte record header"},
        {"size field below 25", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), record(24, 40)}),
         "below the 25-byte"},
        {"size field negative", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), record(-5, 40)}),
         "below the 25-byte"},
        {"size field past the end", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), record(41, 40)}),
         "past the end"},
        {"no token", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), Record(30)}), "reply token"},
        {"token cut", Cat({U32(0), T("A"), T("s"), T("f"), T("t"), Record(30), B({1, 2, 3})}),
         "reply token"},
        {"replyRoute without NUL",
         Cat({U32(0), T("A"), T("s"), T("f"), T("t"), Record(30), kToken, T("r", false)}),
         "replyRoute"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            ParseExecuteRequest(c.message);
            ADD_FAILURE() << "parsed";
        }
        catch (const WireError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(BlockAnswerDecoding, EachCommandsAnswerAndTheFailureForm)
{
    ByteVector check = Record(281);
    check[25] = 1;
    ByteVector catchRecord = Record(26, {0, 0, 0, 0, 0}); // first byte 0, like a failure's
    EXPECT_TRUE(DecodeBlockAnswer(BlockCommand::ExecuteFunction, B({1, 0, 0})).ok);
    EXPECT_TRUE(DecodeBlockAnswer(BlockCommand::Stop, B({0, 0})).ok);
    EXPECT_TRUE(DecodeBlockAnswer(BlockCommand::CheckBlock, EncodeCheckAnswer(check)).ok);
    auto caught = DecodeBlockAnswer(BlockCommand::Catch, catchRecord);
    EXPECT_TRUE(caught.ok);
    EXPECT_EQ(caught.record.size(), 26u);

    auto failed = DecodeBlockAnswer(BlockCommand::ExecuteFunction, B({0, 0x78, 0}));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "x");
    EXPECT_EQ(EncodeBlockFailure("x"), B({0, 0x78, 0}));
    EXPECT_THROW(DecodeBlockAnswer(BlockCommand::ExecuteFunction, B({2, 0})), WireError);
}

TEST(BlockAnswerDecoding, CheckRecordMessageIsBoundedToItsField)
{
    ByteVector check = Record(281);
    check[25] = 1;
    std::fill(check.begin() + 26, check.end(), 'm'); // no terminator at all
    CheckOutcome outcome = ReadCheckRecord(check);
    EXPECT_TRUE(outcome.passed);
    EXPECT_EQ(outcome.message.size(), 255u);
    EXPECT_EQ(outcome.context, (RecordContext{1, 2, 3, 4, 5}));
}
