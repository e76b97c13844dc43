// The dispatch of block function calls: log lines, replies, unknown ids,
// failing block functions and records that do not fit their function.
#include "tests/definition/DefinitionFixture.h"

#include "common/Exceptions.h"

#include <stdexcept>
#include <string>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

using Dispatch = DefinitionTest;

// Every block function in slot order with the record sizes of its parameter
// record and of the reply it answers with (text replies: the empty text).
struct FunctionCase
{
    const char* id;
    std::size_t parameterRecord;
    std::int32_t replyRecord;
};

constexpr FunctionCase kFunctions[] = {
    {"Init", 589, 27},
    {"InitQ27", 89, 27},
    {"PrintIdentity", 26, 27},
    {"Open", 26, 26},
    {"Close", 26, 26},
    {"Reset", 26, 26},
    {"SCPIWriteTillDone", 380, 29},
    {"SCPIWrite", 375, 29},
    {"SCPIRead", 26, 27},
    {"SCPIQuery", 280, 27},
    {"CheckErrors", 26, 55},
    {"ReadErrorQueue", 26, 29},
    {"LogErrorQueue", 26, 29},
    {"CopyFiles", 55, 29},
    {"ReadPxdB", 26, 29},
    {"Q27Settings", 668, 29},
    {"ExecuteQ27", 902, 33},
    {"ExecuteQ27WithUpdate", 374, 33},
    {"ExecuteQ27NoUpdate", 374, 33},
    {"InitImm", 26, 29},
    {"CheckOption", 55, 26},
    {"SetOutputLoss", 288, 26},
    {"SetQ27AcqMode", 55, 26},
    {"GetLastQ27AcqMode", 26, 55},
    {"GetSweepTimeFactor", 26, 33},
    {"MeasureEvm", 64, 33},
    {"MeasureHarmonics", 322, 33},
    {"AmplitudeSettings", 180, 27},
    {"SpectrumACLR", 327, 26},
    {"SettlingTime", 29, 26},
    {"SetModelOrder", 85, 26},
    {"SaveTrace", 27, 26},
    {"TransferFile", 1045, 26},
};

TEST_F(Dispatch, EveryFunctionIdRunsItsBlockFunctionLogsAndRepliesOnce)
{
    std::vector<std::string> expectedCalls;
    for (const FunctionCase& f : kFunctions)
    {
        SCOPED_TRACE(f.id);
        runtime->ClearCalls();
        block->SetContextWord0(3);
        block->SetContextWord1(1234);
        RawRecord record(f.parameterRecord - 25);
        Deliver(f.id, record.payload, 1);
        expectedCalls.push_back(f.id);
        EXPECT_EQ(block->calls, expectedCalls);

        EXPECT_EQ(ConsoleAt(4),
                  std::vector<std::string>{
                      std::string("Executing block function: B_DeviceTMAnalyzer ") + f.id});
        const auto replies = runtime->CallsNamed("SendReplyMsgData");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].args[0], "1");     // the reply token
        EXPECT_EQ(replies[0].args[1], "route"); // the reply route
        const auto header = HeaderOf(replies[0].record);
        EXPECT_EQ(header.recordSize, f.replyRecord);
        EXPECT_EQ(header.contextWord0, 3u);
        EXPECT_EQ(header.contextWord1, 1234u);
    }
}

TEST_F(Dispatch, ZeroTokenRunsTheFunctionWithoutReply)
{
    RawRecord record(sizeof(InitType));
    Deliver("Init", record.payload, 0);
    EXPECT_EQ(block->calls, std::vector<std::string>{"Init"});
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);
}

TEST_F(Dispatch, CallTextsStayInTheBlockAfterTheCall)
{
    RawRecord record(sizeof(OpenType));
    Deliver("Open", record.payload, 0, "step 12", "spare text");
    EXPECT_EQ(block->GetResultTag(), "step 12");
    EXPECT_EQ(block->GetSpareText(), "spare text");
    Deliver("Nope", record.payload, 0, "step 13", "");
    EXPECT_EQ(block->GetResultTag(), "step 13");
    EXPECT_EQ(block->GetSpareText(), "");
}

TEST_F(Dispatch, IdsMatchOnlyExactly)
{
    for (const std::string& id :
         std::vector<std::string>{"init", "Init ", " Init", "INIT", "", std::string("Init\0", 5)})
    {
        SCOPED_TRACE("'" + id + "'");
        for (const std::uint64_t token : {0ull, 77ull})
        {
            runtime->ClearCalls();
            RawRecord record(sizeof(InitType));
            Deliver(id, record.payload, token, "TheTag");
            EXPECT_TRUE(block->calls.empty());
            EXPECT_EQ(ConsoleAt(2),
                      std::vector<std::string>{"BlockFunction 'TheTag' isn't implemented in Block. "
                                               "'TheTag' will not be executed."});
            const auto replies = runtime->CallsNamed("SendReplyMsgData");
            if (token == 0)
                EXPECT_TRUE(replies.empty());
            else
            {
                ASSERT_EQ(replies.size(), 1u);
                EXPECT_EQ(replies[0].args[0], "77");
                EXPECT_TRUE(replies[0].record.empty()) << "a reply without record";
            }
        }
    }
}

TEST_F(Dispatch, ThrowingBlockFunctionLeavesTheCallersRecordAloneAndSendsNothing)
{
    // Under ASan, freeing the caller's record would show here as a
    // use-after-free or double free.
    RawRecord record(sizeof(InitType));
    std::memset(record.Bytes(), 0x5A, sizeof(InitType));
    block->onCall = [](const std::string&, const void*)
    { throw std::runtime_error("no analyzer"); };
    EXPECT_THROW(Deliver("Init", record.payload, 1), std::runtime_error);
    EXPECT_EQ(record.Bytes()[sizeof(InitType) - 1], 0x5A);
    EXPECT_EQ(ConsoleAt(4),
              std::vector<std::string>{"Executing block function: B_DeviceTMAnalyzer Init"});
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);

    block->onCall = nullptr;
    Deliver("Init", record.payload, 1);
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 1u);
}

TEST_F(Dispatch, FailingReplySendStillFreesTheReply)
{
    runtime->FailOn("SendReplyMsgData", "channel gone");
    RawRecord record(sizeof(CheckOptionType));
    EXPECT_THROW(Deliver("CheckOption", record.payload, 1), std::runtime_error);
}

TEST_F(Dispatch, ShortRecordIsRefusedBeforeTheBlockFunctionRuns)
{
    RawRecord record(30); // an ExecuteQ27 record needs 877 payload bytes
    try
    {
        Deliver("ExecuteQ27", record.payload, 1);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        const std::string text = e.what();
        EXPECT_NE(text.find("ExecuteQ27"), std::string::npos) << text;
        EXPECT_NE(text.find("55"), std::string::npos) << text;
        EXPECT_NE(text.find("902"), std::string::npos) << text;
    }
    EXPECT_TRUE(block->calls.empty());
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);
}

TEST_F(Dispatch, LongerRecordIsAccepted)
{
    RawRecord record(sizeof(SettlingTimeType) + 10);
    Deliver("SettlingTime", record.payload, 0);
    EXPECT_EQ(block->calls, std::vector<std::string>{"SettlingTime"});
}

TEST_F(Dispatch, MissingRecordIsRefused)
{
    EXPECT_THROW(Deliver("Open", nullptr, 1), std::invalid_argument);
    EXPECT_TRUE(block->calls.empty());
}

TEST_F(Dispatch, BlockFunctionWithoutReplyRecordIsAFailure)
{
    block->answerWithoutReply = true;
    RawRecord record(sizeof(OpenType));
    EXPECT_THROW(Deliver("Open", record.payload, 1), Tollmark::Varnock::Common::BlockException);
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);
}

TEST_F(Dispatch, NullReplyHandleMeansNoReply)
{
    RawRecord record(sizeof(OpenType));
    void* parameter = record.payload;
    void* handle = nullptr;
    block->ReceiveMessageUserCallback("Analyzer", "", "Open", "", parameter, handle, "route");
    EXPECT_EQ(runtime->CountOf("SendReplyMsgData"), 0u);
}

TEST_F(Dispatch, LogLevelFilterAppliesToTheDispatchLines)
{
    auto fake = std::make_unique<FakeRuntimeWrapper>();
    FakeRuntimeWrapper& quiet = *fake;
    Tollmark::Varnock::Testing::InstanceSettings settings;
    settings.logLevel = 3;
    settings.wrapper = fake.release();
    B_DeviceTMAnalyzerTestBlock filtered(Tollmark::Varnock::Testing::MakeInstanceInfo(settings));
    RawRecord record(sizeof(OpenType));
    void* parameter = record.payload;
    std::uint64_t token = 0;
    void* handle = &token;
    filtered.ReceiveMessageUserCallback("b", "", "Open", "t", parameter, handle, "");
    filtered.ReceiveMessageUserCallback("b", "", "Opem", "t", parameter, handle, "");
    EXPECT_EQ(quiet.ConsoleTexts(),
              std::vector<std::string>{
                  "BlockFunction 't' isn't implemented in Block. 't' will not be executed."});
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
