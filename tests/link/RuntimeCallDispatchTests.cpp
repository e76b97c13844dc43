// The runtime's dispatch, derived from the call table: every call reaches the
// handler method of its name with its fields in order, and the method's
// result comes back as the answer of the call's kind.

#include "common/link/CallTable.h"
#include "runtime/link/RuntimeCallDispatch.h"
#include "tests/link/SampleFields.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

using namespace Tollmark::Varnock::Common::Link;
using namespace Tollmark::Varnock::Runtime::Link;
using LinkTest::Sample;

namespace
{

DecodedRequest SampleRequest(const CallSpec& row, std::vector<FieldValue>& values)
{
    for (std::size_t i = 0; i < row.Fields().size(); ++i)
        values.push_back(Sample(row.Fields()[i], i));
    // Decoded from the bytes, as the link does, so the views point into them.
    static thread_local std::vector<std::uint8_t> bytes;
    bytes = EncodeRequest(row, values);
    return DecodeRequest(bytes);
}

// The call whose "not served" a default handler answers: a twin's, nothing
// for the replies (empty), otherwise the call's own.
std::string NotServedName(std::string_view call)
{
    static const std::map<std::string_view, std::string_view> kForwarded = {
        {"SendSyncSetDutFolderName", "SetDutFolderName"},
        {"SendSyncLogConsole", "SendLogConsole"},
        {"SendLogConsoleColor", "SendLogConsole"},
        {"SendSyncLogConsoleColor", "SendLogConsole"},
        {"SendAsyncLogResult", "SendSyncLogResult"},
        {"SendAsyncLogResultDouble", "SendSyncLogResultDouble"},
        {"SendAsyncLogResultInt", "SendSyncLogResultInt"},
        {"SendAsyncLogResultByte", "SendSyncLogResultByte"},
        {"SendReplyMsg", ""},
        {"SendReplyMsgData", ""},
        {"SendReplyMsgString", ""},
    };
    const auto found = kForwarded.find(call);
    return std::string(found != kForwarded.end() ? found->second : call);
}

TEST(RuntimeCallDispatch, EveryCallReachesTheHandlerMethodOfItsName)
{
    // The handler's defaults serve nothing (or forward to a twin that does
    // not either, or ignore a reply); a field that does not convert to its
    // parameter would fail before the method runs.
    RuntimeCallHandler handler;
    for (const CallSpec& row : RuntimeCalls())
    {
        if (row.id == CallId::StopThreadRunner)
            continue;
        SCOPED_TRACE(std::string(row.Name()));
        std::vector<FieldValue> values;
        const DecodedRequest request = SampleRequest(row, values);
        const std::string notServed = NotServedName(row.Name());
        try
        {
            DispatchRuntimeCall(handler, request);
            EXPECT_EQ(notServed, "") << "served by default";
        }
        catch (const CallNotServed& e)
        {
            EXPECT_EQ(e.what(), "Runtime call " + notServed + " is not served by this runtime");
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << e.what();
        }
    }
}

// Records what the methods were given and answers with fixed values.
class EchoHandler : public RuntimeCallHandler
{
public:
    std::string seen;

    void SetDutFolderName(const std::string& block, const std::string& folder) override
    {
        seen = block + "|" + folder;
    }
    double SnpGetAbsValue(int reader, const std::string& parameter, double frequency, int portOut,
                          int portIn) override
    {
        seen = std::to_string(reader) + "|" + parameter + "|" + std::to_string(frequency) + "|" +
               std::to_string(portOut) + "|" + std::to_string(portIn);
        return 2.5;
    }
    void SendReplyMsg(const std::string&, ReplyToken token, const std::string& route,
                      RecordView record) override
    {
        seen = std::to_string(token) + "|" + route + "|" + std::to_string(record.size());
    }
    Flagged<std::string> GetDeviceParamCharPtr1(int, const std::string& name) override
    {
        return {"value of " + name, true};
    }
    VisaText VisaReadConnBinary(int, int) override { return {-5, std::string("a\0b", 3)}; }
    VisaText VisaReadConn(int, int) override { return {4, std::string("1,2\0rest", 8)}; }
    ComplexValue SnpGetComplexValue(int, const std::string&, double, int, int) override
    {
        return {1.5, -0.5};
    }
    int VisaWriteConn(int conn, int declaredLength, std::string_view data) override
    {
        seen =
            std::to_string(conn) + "|" + std::to_string(declaredLength) + "|" + std::string(data);
        return 7;
    }
};

DecodedAnswer Dispatch(EchoHandler& handler, CallId id)
{
    const CallSpec& row = CallSpecOf(id);
    std::vector<FieldValue> values;
    static thread_local EncodedAnswer answer; // the decoded views point into it
    answer = DispatchRuntimeCall(handler, SampleRequest(row, values));
    const AnswerKind kind =
        row.answer == AnswerKind::ComplexPair ? AnswerKind::F64Pair : row.answer;
    return DecodeAnswer(kind, answer.Bytes());
}

TEST(RuntimeCallDispatch, FieldsGoInOrderAndResultsComeBackInTheCallsKind)
{
    EchoHandler handler;

    EXPECT_TRUE(Dispatch(handler, CallId::SetDutFolderName).ok);
    EXPECT_EQ(handler.seen, "Analyzer|text1");

    const DecodedAnswer loss = Dispatch(handler, CallId::SnpGetAbsValue);
    EXPECT_EQ(loss.value.real, 2.5);
    EXPECT_EQ(handler.seen, std::to_string(static_cast<int>(0xFFFFFF00u)) + "|text1|" +
                                std::to_string(-3.75) + "|" +
                                std::to_string(static_cast<int>(0xFFFFFF03u)) + "|" +
                                std::to_string(static_cast<int>(0xFFFFFF04u)));

    Dispatch(handler, CallId::SendReplyMsg);
    EXPECT_EQ(handler.seen, "578437695752307201|x2|33"); // the token's 8 bytes, little-endian

    const DecodedAnswer text = Dispatch(handler, CallId::GetDeviceParamCharPtr1);
    EXPECT_EQ(text.value.data, "value of text1");
    EXPECT_EQ(text.value.flag, 1);

    const DecodedAnswer bytes = Dispatch(handler, CallId::VisaReadConnBinary);
    EXPECT_EQ(bytes.value.visaStatus, -5);
    EXPECT_EQ(bytes.value.data, std::string("a\0b", 3));

    const DecodedAnswer read = Dispatch(handler, CallId::VisaReadConn);
    EXPECT_EQ(read.value.visaStatus, 4);
    EXPECT_EQ(read.value.data, "1,2");

    const DecodedAnswer complex = Dispatch(handler, CallId::SnpGetComplexValue);
    EXPECT_EQ(complex.value.real, 1.5);
    EXPECT_EQ(complex.value.imaginary, -0.5);

    EXPECT_EQ(Dispatch(handler, CallId::VisaWriteConn).value.number, 7u);
    EXPECT_EQ(handler.seen, std::to_string(static_cast<int>(0xFFFFFF00u)) + "|-1|*IDN?");
}

TEST(RuntimeCallDispatch, TheLinksOwnCallIsNotDispatched)
{
    RuntimeCallHandler handler;
    std::vector<FieldValue> values;
    EXPECT_THROW(
        DispatchRuntimeCall(handler, SampleRequest(CallSpecOf(CallId::StopThreadRunner), values)),
        CallNotServed);
}

} // namespace
