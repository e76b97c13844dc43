// The block's receive loop against a real pair of channels: every command,
// its exact answer, the failure texts and the faults it survives.

#include "common/RuntimeWrapperComChannel.h"
#include "common/link/BlockFunctionCodec.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/LinkTestBytes.h"
#include "tests/link/StderrTap.h"

#include <filesystem>
#include <fstream>

using namespace LinkTest;
namespace Wire = Tollmark::Varnock::Common::Link;

namespace
{

ByteVector ExecuteRequest(const std::string& blockName, const std::string& functionId,
                          const ByteVector& record, std::uint64_t token = 1)
{
    ByteVector tokenBytes(8);
    std::memcpy(tokenBytes.data(), &token, 8);
    return Cat({U32(0), T(blockName), T("spare"), T(functionId), T("tag"), record, tokenBytes,
                T("route")});
}

std::string FailureText(const ByteVector& answer)
{
    EXPECT_FALSE(answer.empty());
    EXPECT_EQ(answer.front(), 0);
    EXPECT_EQ(answer.back(), 0);
    return std::string(answer.begin() + 1, answer.end() - 1);
}

} // namespace

TEST_F(LinkFixture, ExecuteHandsTheRequestToTheBlockWithItsContext)
{
    script_.onExecute = [this](FakeBlockCall& call)
    {
        block->SendLogConsole(3, "running " + call.functionId);
        void* reply = *call.parameter; // answer with the parameter record itself
        block->SendReplyMsgData(*call.replyHandle, call.replyRoute, reply);
    };
    Start();
    ExecuteCall call;
    call.functionId = "Init";
    call.spareText = "spare text";
    call.resultTag = "Tag#3";
    call.replyRoute = "route 1";
    const ByteVector payload = {1, 2, 3, 4};
    call.record = BlockLink::MakeRecord({7, 8, 9, 10, 11}, payload);
    ExecuteResult result = link_->Execute(call);

    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(script_.calls.size(), 1u);
    const FakeBlockCall& seen = script_.calls[0];
    EXPECT_EQ(seen.blockName, "Analyzer");
    EXPECT_EQ(seen.spareText, "spare text");
    EXPECT_EQ(seen.functionId, "Init");
    EXPECT_EQ(seen.resultTag, "Tag#3");
    EXPECT_EQ(seen.replyRoute, "route 1");
    EXPECT_EQ(seen.record, call.record);
    EXPECT_EQ(seen.token, result.token);
    EXPECT_NE(result.token, 0u);
    EXPECT_EQ(block->GetContextWord0(), 7u);
    EXPECT_EQ(block->GetContextWord1(), 8u);
    EXPECT_EQ(block->GetContextWord2(), 9u);
    EXPECT_EQ(block->GetContextWord3(), 10u);
    EXPECT_EQ(block->GetContextByte(), 11u);
    ASSERT_TRUE(result.replied);
    EXPECT_EQ(result.reply, call.record);
    ASSERT_EQ(handler_.Console().size(), 1u);
    EXPECT_EQ(handler_.Console()[0].text, "running Init");
}

TEST_F(LinkFixture, EachCommandIsAnsweredByteExactly)
{
    script_.onExecute = [](FakeBlockCall& call)
    {
        if (call.functionId == "Fail")
            throw std::runtime_error("x");
    };
    Start();
    ByteVector unknown = Exchange(U32(7));
    EXPECT_EQ(
        unknown,
        Cat({B({0}),
             T("Block 'Label'receivedData not recognized: '7'. RuntimeWrapperComChannel waked up "
               "sporadically")}));

    EXPECT_EQ(Exchange(ExecuteRequest("Analyzer", "Run", Record(30, {5, 6, 7, 8, 9}))),
              B({1, 0, 0}));
    EXPECT_EQ(Exchange(ExecuteRequest("Analyzer", "Fail", Record(30))), B({0, 0x78, 0}));

    ByteVector check = Exchange(U32(1));
    ASSERT_EQ(check.size(), 282u);
    EXPECT_EQ(check[0], 0x01);
    EXPECT_EQ(Wire::ReadRecordContext(check.data() + 1),
              (Wire::RecordContext{1, 2, 3, 4, 5})); // of the last call
    EXPECT_EQ(Wire::ReadRecordSize(check.data() + 1), 281);
    EXPECT_EQ(check[26], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(check.data() + 27)), "all well");

    ByteVector caught = Exchange(U32(2));
    ASSERT_EQ(caught.size(), 26u);
    EXPECT_EQ(Wire::ReadRecordSize(caught.data()), 26);
    EXPECT_EQ(static_cast<std::int32_t>(Wire::LoadU32(caught.data() + 21)), -1);

    EXPECT_EQ(Exchange(U32(3)), B({0, 0}));
}

TEST_F(LinkFixture, MalformedRequestsGetAFailureNamingWhatIsWrong)
{
    script_.recordSizes["Init"] = 40;
    Start();
    auto withSize = [](int sizeField, std::size_t length)
    {
        ByteVector r = Record(length);
        Wire::StoreU32(r.data() + 17, static_cast<std::uint32_t>(sizeField));
        return r;
    };
    struct Case
    {
        const char* what;
        ByteVector request;
        const char* expected;
    };
    const Case cases[] = {
        {"empty", ByteVector{}, "command"},
        {"text without NUL", Cat({U32(0), T("Analyzer"), T("spare", false)}), "spareText"},
        {"size field below 25",
         Cat({U32(0), T("Analyzer"), T("s"), T("f"), T("t"), withSize(20, 30)}),
         "below the 25-byte"},
        {"size field past the end",
         Cat({U32(0), T("Analyzer"), T("s"), T("f"), T("t"), withSize(90, 30)}), "past the end"},
        {"no reply token", Cat({U32(0), T("Analyzer"), T("s"), T("f"), T("t"), Record(30)}),
         "reply token"},
        {"no reply route",
         Cat({U32(0), T("Analyzer"), T("s"), T("f"), T("t"), Record(30), ByteVector(8, 0)}),
         "replyRoute"},
        {"another block's name", ExecuteRequest("Generator", "Init", Record(40)),
         "for the instance 'Generator'"},
        {"record smaller than the function's", ExecuteRequest("Analyzer", "Init", Record(39)),
         "holds 39 bytes, 40 expected"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string text = FailureText(Exchange(c.request));
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    EXPECT_TRUE(script_.calls.empty());
    EXPECT_EQ(Exchange(ExecuteRequest("Analyzer", "Init", Record(40))), B({1, 0, 0}));
    EXPECT_EQ(script_.calls.size(), 1u);
}

TEST_F(LinkFixture, AnExceptionTheLoopDoesNotHandleCostsOneFailureAndServingGoesOn)
{
    script_.onExecute = [](FakeBlockCall&) { throw 42; };
    Start();
    EXPECT_EQ(FailureText(Exchange(ExecuteRequest("Analyzer", "Init", Record(30)))),
              "SEH Exception occurred in block 'Label'");
    CheckResult check = link_->Check();
    EXPECT_TRUE(check.ok);
    EXPECT_TRUE(check.passed);
}

TEST_F(LinkFixture, CheckBlockFailureIsAnsweredWithItsText)
{
    script_.onCheck = [](const char*, char*) { throw std::runtime_error("boom"); };
    Start();
    CheckResult check = link_->Check();
    EXPECT_FALSE(check.ok);
    EXPECT_EQ(check.error, "Exception in block 'Label' during CheckBlock: boom");
}

TEST_F(LinkFixture, CatchFailureIsLoggedAndStillAnsweredWithTheRecord)
{
    script_.onCatch = [](const char*) { throw std::runtime_error("late"); };
    Start();
    CatchResult caught = link_->Catch();
    EXPECT_TRUE(caught.ok) << caught.error;
    ASSERT_EQ(handler_.Console().size(), 1u);
    EXPECT_EQ(handler_.Console()[0].level, 1);
    EXPECT_EQ(handler_.Console()[0].text, "Exception in block 'Label' during Catch: late");
}

TEST_F(LinkFixture, DestroyingTheBlockStopsTheLoopThroughTheRuntime)
{
    Start();
    EXPECT_TRUE(link_->Check().ok);
    block.reset();
    EXPECT_TRUE(link_->Stopped());
    EXPECT_EQ(link_->ServingError(), "");
}

TEST_F(LinkFixture, ChannelsThatCannotBeOpenedFailConstructionWithTheChannelText)
{
    settings_.blockChannel = "nobody-listens";
    try
    {
        Tollmark::Varnock::Testing::TestBlock orphan(
            Tollmark::Varnock::Testing::MakeInstanceInfo(settings_));
        ADD_FAILURE() << "constructed";
    }
    catch (const Tollmark::Varnock::Common::StdException& e)
    {
        EXPECT_NE(std::string(e.what()).find("nobody-listens"), std::string::npos) << e.what();
    }
}

TEST_F(LinkFixture, RuntimeGoneEndsTheLoopAndTheBlockIsDestroyedWithoutHanging)
{
    Start();
    EXPECT_TRUE(link_->Check().ok);
    StderrTap errors;
    link_.reset(); // the runtime side goes away with both channels
    EXPECT_TRUE(errors.WaitFor("Block 'Label': block-function channel failed, receive loop ends"))
        << errors.Text();
    EXPECT_NO_THROW(block->SnpDeleteSnpReader(1)); // as a block does while it is torn down
    EXPECT_TRUE(errors.WaitFor("Block 'Label': SnpDeleteSnpReader(1) skipped")) << errors.Text();
    block.reset();
    EXPECT_TRUE(errors.WaitFor("Block 'Label': StopThreadRunner skipped")) << errors.Text();
}

TEST_F(LinkFixture, ChannelErrorThatCannotBeReadIsNamedByItsContext)
{
    Start();
    auto* wrapper = dynamic_cast<Tollmark::Varnock::Common::RuntimeWrapperComChannel*>(
        block->GetRuntimeWrapper());
    ASSERT_NE(wrapper, nullptr);
    const char* context =
        "Tollmark::Varnock::Common::RuntimeWrapperComChannel::WriteBlockFunctionReplyData";
    void* unknownHandle = reinterpret_cast<void*>(std::uintptr_t{0xFFFFFFF0});
    try
    {
        wrapper->CheckChannelResult(unknownHandle, -1, context);
        ADD_FAILURE() << "no exception";
    }
    catch (const Tollmark::Varnock::Common::StdException& e)
    {
        EXPECT_EQ(std::string(e.what()), std::string("Error occurred during ") + context +
                                             " but error message was too big to retrieve it");
    }
    EXPECT_NO_THROW(wrapper->CheckChannelResult(unknownHandle, 0, context));
}

TEST_F(LinkFixture, ReceiveThreadCarriesTheLabelInItsName)
{
    Start();
    ASSERT_TRUE(link_->Check().ok); // the thread has named itself before it served this
    bool found = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "Label_ExecuteBl"; // "Label_ExecuteBlockFunctionExcept", cut to 15
    }
    EXPECT_TRUE(found);
}
