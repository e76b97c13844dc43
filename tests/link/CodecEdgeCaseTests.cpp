// Byte-exact framing of runtime calls and the decoding of their answers.

#include "common/link/RuntimeCallCodec.h"
#include "tests/link/LinkTestBytes.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Common::Link;
using namespace LinkTest;

namespace
{

ByteVector Encode(CallId id, std::initializer_list<FieldValue> values)
{
    return EncodeRequest(CallSpecOf(id), std::vector<FieldValue>(values));
}

} // namespace

TEST(RuntimeCallFraming, SendLogConsoleWorkedExample)
{
    auto request = Encode(CallId::SendLogConsole,
                          {std::string_view("B1"), std::uint32_t{2}, std::string_view("abc")});
    EXPECT_EQ(request, B({0x25, 0, 0, 0, 0x42, 0x31, 0, 2, 0, 0, 0, 0x61, 0x62, 0x63, 0}));
}

TEST(RuntimeCallFraming, SendSyncLogConsoleSizeEndsInNul)
{
    const std::string name = "Analyzer";
    auto request = Encode(CallId::SendSyncLogConsole,
                          {std::string_view(name), std::uint32_t{1}, std::string_view("xyz")});
    EXPECT_EQ(request.size(), 4 + name.size() + 1 + 4 + 3 + 1);
    EXPECT_EQ(request.front(), 42);
    EXPECT_EQ(request.back(), 0);
}

TEST(RuntimeCallFraming, VisaWriteConnTextKeepsLengthMinusOne)
{
    auto request = Encode(CallId::VisaWriteConn, {std::uint32_t{7}, SizedData{-1, "*IDN?"}});
    EXPECT_EQ(request, Cat({U32(87), U32(7), B({0xFF, 0xFF, 0xFF, 0xFF}), T("*IDN?")}));
    EXPECT_EQ(request.size(), 4u + 4 + 4 + 6);
}

TEST(RuntimeCallFraming, VisaWriteConnBinarySendsExactlyItsBytes)
{
    const char data[] = {'#', '1', '2', 0, 'x'};
    auto request =
        Encode(CallId::VisaWriteConn, {std::uint32_t{7}, SizedData{5, std::string_view(data, 5)}});
    EXPECT_EQ(request, Cat({U32(87), U32(7), U32(5), B({'#', '1', '2', 0, 'x'})}));
    auto decoded = DecodeRequest(request);
    EXPECT_EQ(std::get<SizedData>(decoded.fields[1]), (SizedData{5, std::string_view(data, 5)}));
}

TEST(RuntimeCallFraming, TraceColumnCarriesTextLengthAndSeparator)
{
    auto request = Encode(CallId::AddTraceColumnFromStringUnit,
                          {std::uint32_t{3}, std::string_view("1;2;"), std::uint8_t{';'},
                           std::string_view("P"), std::string_view(""), std::uint32_t{0}});
    EXPECT_EQ(request, Cat({U32(77), U32(3), U32(4), T("1;2;"), B({0x3B}), T("P"), T(""), U32(0)}));
}

TEST(RuntimeCallFraming, TextWithEmbeddedNulIsCutSoLaterFieldsStayInPlace)
{
    std::string text("ab\0cd", 5);
    auto request = Encode(CallId::SendLogConsole,
                          {std::string_view("B1"), std::uint32_t{2}, std::string_view(text)});
    EXPECT_EQ(request, Cat({U32(37), T("B1"), U32(2), T("ab")}));
}

TEST(RuntimeCallFraming, PiecesLeaveLongTextsAndDataWhereTheyAreAndJoinToTheRequest)
{
    const std::string longText(100, 't');
    const std::string longData(100, '\0');
    const CallSpec& visaWrite = CallSpecOf(CallId::VisaWriteConn);
    const std::vector<FieldValue> write = {std::uint32_t{3}, SizedData{100, longData}};
    const WirePieces pieces = EncodeRequestPieces(visaWrite, write, 100);
    ASSERT_EQ(pieces.outside.size(), 1u);
    EXPECT_EQ(pieces.outside[0].at, 12u);
    EXPECT_EQ(static_cast<const void*>(pieces.outside[0].bytes.data()), longData.data());
    EXPECT_EQ(pieces.Joined(), EncodeRequest(visaWrite, write));
    EXPECT_EQ(pieces.InOrder().size(), 2u); // nothing follows the data

    const CallSpec& waited = CallSpecOf(CallId::VisaWriteAndWaitTillDone);
    const std::vector<FieldValue> command = {std::uint32_t{3}, std::string_view(longText),
                                             std::uint32_t{2000}, std::uint8_t{0}};
    const WirePieces three = EncodeRequestPieces(waited, command, 100);
    ASSERT_EQ(three.InOrder().size(), 3u);
    EXPECT_EQ(three.Joined(), EncodeRequest(waited, command));
    // Under the threshold everything is the message's own.
    EXPECT_TRUE(EncodeRequestPieces(waited, command, 101).outside.empty());
    // A NUL cuts a text as in the joined request, whichever side of the threshold.
    const std::string cut = std::string(150, 'c') + '\0' + std::string(50, 'd');
    const std::vector<FieldValue> cutCommand = {std::uint32_t{3}, std::string_view(cut),
                                                std::uint32_t{2000}, std::uint8_t{0}};
    EXPECT_EQ(EncodeRequestPieces(waited, cutCommand, 100).Joined(),
              EncodeRequest(waited, cutCommand));
    EXPECT_EQ(EncodeRequestPieces(waited, cutCommand, 160).Joined(),
              EncodeRequest(waited, cutCommand));
}

TEST(RuntimeCallFraming, ReplyWithoutRecordIsRequestWithoutRecordField)
{
    const ByteVector token = B({1, 2, 3, 4, 5, 6, 7, 8});
    auto request =
        Encode(CallId::SendReplyMsgData, {std::string_view("B1"), View(token),
                                          std::string_view("route"), std::string_view()});
    EXPECT_EQ(request, Cat({U32(28), T("B1"), token, T("route")}));
    auto decoded = DecodeRequest(request);
    EXPECT_TRUE(std::get<std::string_view>(decoded.fields[3]).empty());
}

TEST(RuntimeCallFraming, RecordFieldIsTheWholeRecord)
{
    const ByteVector record = Record(30);
    const ByteVector token = B({9, 0, 0, 0, 0, 0, 0, 0});
    auto request = Encode(CallId::SendReplyMsgData, {std::string_view("B1"), View(token),
                                                     std::string_view("r"), View(record)});
    EXPECT_EQ(request, Cat({U32(28), T("B1"), token, T("r"), record}));
    auto decoded = DecodeRequest(request);
    EXPECT_EQ(std::get<std::string_view>(decoded.fields[3]), View(record));
}

TEST(RuntimeCallFraming, RecordWhoseSizeFieldDisagreesIsRefused)
{
    ByteVector record = Record(30);
    record[17] = 40;
    EXPECT_THROW(Encode(CallId::SendAsyncMsgData, {std::string_view("B1"), std::string_view("p"),
                                                   std::string_view("f"), View(record)}),
                 WireError);
}

TEST(RuntimeCallDecoding, MalformedRequestsNameWhatIsWrong)
{
    struct Case
    {
        const char* what;
        ByteVector message;
        const char* expected;
    };
    const Case cases[] = {
        {"no id", B({0x25, 0}), "function id"},
        {"id of a call never sent", U32(107), "107 (WaitDebug)"},
        {"unassigned id", U32(1), "function id 1 is not"},
        {"text without NUL", Cat({U32(37), T("B1"), U32(2), T("abc", false)}),
         "no terminating NUL"},
        {"short number", Cat({U32(37), T("B1"), B({2, 0})}), "SendLogConsole field 2"},
        {"bytes left over", Cat({U32(37), T("B1"), U32(2), T("abc"), B({0})}), "left over"},
        {"record size below header",
         Cat({U32(16), T("B1"), T("p"), T("f"),
              []
              {
                  auto r = Record(30);
                  r[17] = 20;
                  return r;
              }()}),
         "below the 25-byte"},
        {"record past the end",
         Cat({U32(16), T("B1"), T("p"), T("f"),
              []
              {
                  auto r = Record(30);
                  r[17] = 31;
                  return r;
              }()}),
         "past the end"},
        {"counted text disagrees",
         Cat({U32(77), U32(3), U32(5), T("1;2;"), B({0x3B}), T("P"), T(""), U32(0)}), "disagrees"},
        {"negative data length", Cat({U32(87), U32(7), U32(0xFFFFFFFE)}), "negative data length"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            DecodeRequest(c.message);
            ADD_FAILURE() << "decoded";
        }
        catch (const WireError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

TEST(RuntimeAnswerDecoding, FailureCarriesTheRuntimeText)
{
    const ByteVector bytes = Cat({B({0}), T("xyz")});
    auto answer = DecodeAnswer(AnswerKind::None, bytes);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "xyz");
    EXPECT_EQ(EncodeFailureAnswer("xyz"), Cat({B({0}), T("xyz")}));
}

TEST(RuntimeAnswerDecoding, FailureWithoutNulYieldsTheBytesThere)
{
    const ByteVector bytes = Cat({B({0}), T("xy", false)});
    auto answer = DecodeAnswer(AnswerKind::U32, bytes);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "xy");
}

TEST(RuntimeAnswerDecoding, FirmwareVersionText)
{
    const ByteVector bytes = Cat({B({1}), T("V2.30.03.001")});
    auto answer = DecodeAnswer(CallSpecOf(CallId::GetFirmwareVersion).answer, bytes);
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value.data, "V2.30.03.001");
}

TEST(RuntimeAnswerDecoding, ReplySizeSeventeenMeansNoRecord)
{
    ByteVector header(25, 0);
    WriteRecordHeader(header.data(), {}, 17);
    auto answer = DecodeAnswer(AnswerKind::Reply, Cat({B({1}), header}));
    ASSERT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.data.empty());
    EXPECT_EQ(EncodeAnswer(AnswerKind::Reply, {}), Cat({B({1}), header}));
}

TEST(RuntimeAnswerDecoding, ReplyRecordMustMatchTheAnswerLength)
{
    const ByteVector record = Record(40);
    const ByteVector bytes = Cat({B({1}), record});
    auto answer = DecodeAnswer(AnswerKind::Reply, bytes);
    EXPECT_EQ(answer.value.data, View(record));
    EXPECT_THROW(DecodeAnswer(AnswerKind::Reply, Cat({B({1}), record, B({0})})), WireError);
    EXPECT_THROW(DecodeAnswer(AnswerKind::Reply,
                              Cat({B({1}), ByteVector(record.begin(), record.end() - 1)})),
                 WireError);
}

TEST(RuntimeAnswerDecoding, AnswersShorterThanTheirKindAreRefused)
{
    struct Case
    {
        AnswerKind kind;
        ByteVector answer;
    };
    const Case cases[] = {
        {AnswerKind::U32, B({1, 2, 0, 0})},
        {AnswerKind::F64, B({1, 0, 0, 0, 0})},
        {AnswerKind::U8, B({1})},
        {AnswerKind::Text, Cat({B({1}), T("abc", false)})},
        {AnswerKind::VisaText, Cat({B({1}), U32(0), T("abc", false)})},
        {AnswerKind::VisaId, Cat({B({1}), U32(0), B({1})})},
        {AnswerKind::TextFlag, Cat({B({1}), T("abc")})},
        {AnswerKind::Reply, Cat({B({1}), ByteVector(24, 0)})},
        {AnswerKind::F64Pair, Cat({B({1}), ByteVector(15, 0)})},
        {AnswerKind::None, ByteVector{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(AnswerKindName(c.kind)));
        EXPECT_THROW(DecodeAnswer(c.kind, c.answer), WireError);
    }
}

TEST(RuntimeAnswerDecoding, UncheckedAnswerIsNeverLookedAt)
{
    EXPECT_TRUE(DecodeAnswer(AnswerKind::Unchecked, ByteVector{}).ok);
    EXPECT_TRUE(DecodeAnswer(AnswerKind::Unchecked, Cat({B({0}), T("gone")})).ok);
}

TEST(RuntimeAnswerEncoding, AnInstrumentAnswerBuiltInPlaceIsTheEncodedAnswer)
{
    struct Case
    {
        AnswerKind kind;
        std::int32_t status;
        std::string answer;
    };
    const Case cases[] = {
        {AnswerKind::VisaText, 0, "1.5,2.5\n"},
        {AnswerKind::VisaText, -1073807339, std::string("cut\0here", 8)}, // a text ends at NUL
        {AnswerKind::VisaText, 3, ""},
        {AnswerKind::VisaBytes, 0, std::string("\0\1\2\0", 4)}, // bytes stay whole
        {AnswerKind::VisaBytes, 7, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(AnswerKindName(c.kind)) + " " + std::to_string(c.status));
        AnswerValue value;
        value.visaStatus = c.status;
        value.data = c.answer;
        const std::vector<std::uint8_t> expected = EncodeAnswer(c.kind, value);
        const std::string inPlace = EncodeInstrumentAnswerInPlace(c.kind, c.status, c.answer);
        EXPECT_EQ(std::vector<std::uint8_t>(inPlace.begin(), inPlace.end()), expected);
    }
    EXPECT_THROW(EncodeInstrumentAnswerInPlace(AnswerKind::Text, 0, "x"), std::logic_error);
}
