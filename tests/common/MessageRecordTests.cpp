#include "common/Exceptions.h"
#include "common/FrameworkRecords.h"
#include "common/MessageRecord.h"
#include "tests/common/BlockFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tollmark::Varnock;
using Common::MessageHeader;

namespace
{

const char* const kTooLarge =
    "The message data size must be less than or equal to 2147483622 bytes.";

// Header bytes at their offsets, read byte by byte (the fields are unaligned).
template <class T> T At(const void* payload, int headerOffset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(payload) - 25 + headerOffset,
                sizeof value);
    return value;
}

TEST(MessageRecord, HeaderCarriesContextSizeAndReservedWord)
{
    Common::MessagePtr<void> record(
        Common::CreateMessageRecord(10, 0x01020304u, 0xA0B0C0D0u, 7u, 0xEE, 0xFFFFFFFEu));
    EXPECT_EQ(At<std::uint32_t>(record.get(), 0), 0x01020304u);
    EXPECT_EQ(At<std::uint32_t>(record.get(), 4), 0xA0B0C0D0u);
    EXPECT_EQ(At<std::uint32_t>(record.get(), 8), 7u);
    EXPECT_EQ(At<std::uint32_t>(record.get(), 12), 0xFFFFFFFEu);
    EXPECT_EQ(At<std::uint8_t>(record.get(), 16), 0xEE);
    EXPECT_EQ(At<std::int32_t>(record.get(), 17), 35);
    EXPECT_EQ(At<std::int32_t>(record.get(), 21), -1);

    const MessageHeader header = Common::ReadMessageHeader(record.get());
    EXPECT_EQ(+header.recordSize, 35);
    EXPECT_EQ(+header.contextByte, 0xEE);
}

TEST(MessageRecord, RecordWithoutFieldsHasSize26)
{
    auto reply = Common::CreateRecord<Common::Internal::ReplyCatchType>({});
    EXPECT_EQ(At<std::int32_t>(reply.get(), 17), 26);
    EXPECT_EQ(reply->unused, 0);
}

TEST(MessageRecord, BlockContextIsStampedOnRecords)
{
    Testing::BlockWithFake fixture;
    auto& block = *fixture.block;
    block.SetContextWord0(11);
    block.SetContextWord1(22);
    block.SetContextWord2(33);
    block.SetContextByte(44);
    block.SetContextWord3(55);
    auto check =
        Common::CreateRecord<Common::Internal::ReplyCheckBlockType>(Common::ContextOf(block));
    const MessageHeader header = Common::ReadMessageHeader(check.get());
    EXPECT_EQ(+header.contextWord0, 11u);
    EXPECT_EQ(+header.contextWord1, 22u);
    EXPECT_EQ(+header.contextWord2, 33u);
    EXPECT_EQ(+header.contextByte, 44);
    EXPECT_EQ(+header.contextWord3, 55u);
    EXPECT_EQ(+header.recordSize, 281);
}

TEST(MessageRecord, ContextStartsAtZero)
{
    Testing::BlockWithFake fixture;
    const auto context = Common::ContextOf(*fixture.block);
    EXPECT_EQ(context.word0 | context.word1 | context.word2 | context.word3 | context.byte, 0u);
}

TEST(MessageRecord, SizeLimitIsCheckedBeforeAllocating)
{
    EXPECT_NO_THROW(Common::CheckMessagePayloadSize(2147483622));
    for (std::int64_t size : {std::int64_t{2147483623}, std::int64_t{1} << 40, std::int64_t{-1}})
    {
        try
        {
            Common::CheckMessagePayloadSize(size);
            ADD_FAILURE() << size;
        }
        catch (const Common::BlockException& error)
        {
            EXPECT_STREQ(error.what(), kTooLarge);
        }
    }
    try
    {
        Common::CreateMessageRecord(std::size_t{2147483623}, {});
        ADD_FAILURE() << "no exception";
    }
    catch (const Common::BlockException& error)
    {
        EXPECT_STREQ(error.what(), kTooLarge);
    }
}

TEST(TextRecord, PayloadIsTextTerminatorAndOneByte)
{
    struct Case
    {
        void* payload;
        std::string text;
    };
    const Case cases[] = {{Common::CreateTextMessageRecordF({}, "abc"), "abc"},
                          {Common::CreateTextMessageRecordF({}, "%s", ""), ""},
                          {Common::CreateTextMessageRecordF({}, "%s%%", "50"), "50%"},
                          {Common::CreateTextMessageRecordF({}, "%s", "100%d"), "100%d"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Common::MessagePtr<char> record(static_cast<char*>(c.payload));
        EXPECT_EQ(At<std::int32_t>(record.get(), 17), static_cast<int>(c.text.size()) + 27);
        EXPECT_EQ(At<std::int32_t>(record.get(), 21), -1);
        EXPECT_EQ(std::string(record.get()), c.text);
    }
}

TEST(TextRecord, LongTextsAreNotCut)
{
    const std::string text(5000, 'w');
    Common::MessagePtr<char> record(
        static_cast<char*>(Common::CreateTextMessageRecordF({}, "%s", text.c_str())));
    EXPECT_EQ(std::string(record.get()), text);
    EXPECT_EQ(At<std::int32_t>(record.get(), 17), 5027);
}

TEST(BoundedText, CutsToCapacityMinusOne)
{
    struct Field
    {
        char text[Common::LONGNAMELENGTH];
        bool after;
    } field;
    std::memset(&field, 0x5A, sizeof field);
    field.after = true;

    const std::string resource(300, 'r');
    Common::CopyBoundedText(field.text, resource.c_str());
    EXPECT_EQ(std::string(field.text), std::string(254, 'r'));
    EXPECT_TRUE(field.after);

    char shortField[Common::SHORTNAMELENGTH];
    Common::CopyBoundedText(shortField, std::string(29, 'e').c_str());
    EXPECT_EQ(std::string(shortField), std::string(29, 'e'));
    Common::CopyBoundedText(shortField, std::string(40, 's').c_str());
    EXPECT_EQ(std::string(shortField), std::string(29, 's'));
    Common::CopyBoundedText(shortField, nullptr);
    EXPECT_EQ(std::string(shortField), "");
}

TEST(FreeMessageDeleter, NullIsIgnored)
{
    Common::FreeMessageDeleter()(nullptr);
    Common::MessagePtr<int> empty;
    empty.reset();
    SUCCEED();
}

TEST(FrameworkRecords, CheckBlockReplyLayout)
{
    auto reply = Common::CreateRecord<Common::Internal::ReplyCheckBlockType>({});
    reply->CheckResult = true;
    Common::CopyBoundedText(reply->CheckMessage, "fine");
    const auto* bytes = reinterpret_cast<const unsigned char*>(reply.get());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1)), "fine");
}

} // namespace
