// The required-function senders of GetSigGenSettings.
#include "tests/definition/DefinitionFixture.h"

#include "common/Exceptions.h"

#include <functional>
#include <stdexcept>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using Tollmark::Varnock::Common::BlockException;

class Senders : public DefinitionTest
{
protected:
    // A generator's reply as the runtime hands it over (the fake owns it until then).
    static void* GeneratorReply(std::int32_t recordSize = 571)
    {
        auto* block = static_cast<unsigned char*>(std::malloc(571));
        std::memset(block, 0, 571);
        std::memcpy(block + 17, &recordSize, 4);
        unsigned char* payload = block + 25;
        RecordFields::WriteDouble(payload, 0, -10.5);
        RecordFields::WriteDouble(payload, 8, -2.25);
        RecordFields::WriteText(payload, 16, 255, "multistd_2");
        RecordFields::WriteText(payload, 271, 255, "LTE20M100RB");
        RecordFields::WriteDouble(payload, 526, 3.0);
        RecordFields::WriteDouble(payload, 534, 9.5);
        payload[542] = 1;
        payload[545] = 1;
        return payload;
    }

    std::string ExpectBlockException(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const BlockException& e)
        {
            return e.what();
        }
        ADD_FAILURE() << "no BlockException";
        return "";
    }
};

TEST_F(Senders, SyncCallSendsAnEmptyRecordAndReturnsTheGeneratorsReply)
{
    block->SetContextWord0(4);
    block->SetContextWord1(77);
    runtime->QueueRecord("SendSyncMsgData", GeneratorReply());
    const ReplyGetSigGenSettingsTypePtr reply =
        block->SendSyncGetSigGenSettings(std::string("TMAnalyzerOutPort\0junk", 22));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(HeaderOf(reply.get()).recordSize, 571);
    EXPECT_EQ(reply->GetTMGeneratorPow(), -10.5);
    EXPECT_EQ(reply->GetTMGeneratorPep(), -2.25);
    EXPECT_EQ(reply->GetWvName(), "multistd_2");
    EXPECT_EQ(reply->GetWvSegName(), "LTE20M100RB");
    EXPECT_EQ(reply->GetWvPulseLevel(), 3.0);
    EXPECT_EQ(reply->GetWvCrestFactor(), 9.5);
    EXPECT_TRUE(reply->GetSigGenArbEnabled());
    EXPECT_FALSE(reply->GetDpdOnOff());
    EXPECT_FALSE(reply->GetEnvelopeState());
    EXPECT_TRUE(reply->GetAnalogEnvelopeOutputState());

    const auto sent = runtime->CallsNamed("SendSyncMsgData");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args[0], "TMAnalyzerOutPort"); // the port up to its first NUL
    EXPECT_EQ(sent[0].args[1], "GetSigGenSettings");
    const auto header = HeaderOf(sent[0].record);
    EXPECT_EQ(header.recordSize, 26);
    EXPECT_EQ(header.contextWord0, 4u);
    EXPECT_EQ(header.contextWord1, 77u);
}

TEST_F(Senders, AsyncFormsSendTheCallAndKeepNothing)
{
    block->SendAsyncGetSigGenSettings("TMAnalyzerOutPort");
    block->SendAsyncReplyGetSigGenSettings("TMAnalyzerOutPort");
    for (const char* operation : {"SendAsyncMsgData", "SendAsyncReplyMsgData"})
    {
        const auto sent = runtime->CallsNamed(operation);
        ASSERT_EQ(sent.size(), 1u) << operation;
        EXPECT_EQ(sent[0].args[1], "GetSigGenSettings");
        EXPECT_EQ(HeaderOf(sent[0].record).recordSize, 26);
    }
    runtime->QueueRecord("WaitForAsyncReply", GeneratorReply());
    EXPECT_EQ(block->WaitAsyncReplyGetSigGenSettings("TMAnalyzerOutPort")->GetWvName(),
              "multistd_2");
}

TEST_F(Senders, MissingRepliesFailWithTheirTexts)
{
    EXPECT_EQ(ExpectBlockException([&] { block->SendSyncGetSigGenSettings("TMAnalyzerOutPort"); }),
              "SendSyncMsgData call within SendSyncGetSigGenSettings returned NULL.");
    EXPECT_EQ(
        ExpectBlockException([&] { block->WaitAsyncReplyGetSigGenSettings("TMAnalyzerOutPort"); }),
        "WaitForAsyncReply call within WaitAsyncReplyGetSigGenSettings returned NULL.");
}

TEST_F(Senders, ShortRepliesFailBeforeAnyFieldIsRead)
{
    // Under ASan a leaked or over-read reply fails this test.
    runtime->QueueRecord("SendSyncMsgData", GeneratorReply(30));
    const std::string sync =
        ExpectBlockException([&] { block->SendSyncGetSigGenSettings("TMAnalyzerOutPort"); });
    EXPECT_NE(sync.find("GetSigGenSettings"), std::string::npos) << sync;
    EXPECT_NE(sync.find("30"), std::string::npos) << sync;
    EXPECT_NE(sync.find("571"), std::string::npos) << sync;

    runtime->QueueRecord("WaitForAsyncReply", GeneratorReply(570));
    EXPECT_NE(
        ExpectBlockException([&] { block->WaitAsyncReplyGetSigGenSettings("TMAnalyzerOutPort"); })
            .find("570"),
        std::string::npos);
}

TEST_F(Senders, RuntimeFailuresPassThroughAndReleaseTheParameterRecord)
{
    runtime->FailOn("SendSyncMsgData", "no generator on the port");
    EXPECT_THROW(block->SendSyncGetSigGenSettings("TMAnalyzerOutPort"), std::runtime_error);
    runtime->FailOn("SendAsyncMsgData", "no generator on the port");
    EXPECT_THROW(block->SendAsyncGetSigGenSettings("TMAnalyzerOutPort"), std::runtime_error);
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
