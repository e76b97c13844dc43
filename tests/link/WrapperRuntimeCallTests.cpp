// Runtime calls of the channel wrapper as the runtime receives them, and what
// the wrapper makes of the runtime's answers, good and malformed.

#include "common/ComChannelApi.h"
#include "common/MessageRecord.h"
#include "common/link/RuntimeCallCodec.h"
#include "tests/link/LinkFixture.h"
#include "tests/link/LinkTestBytes.h"
#include "tests/link/StderrTap.h"

#include "channel/CommunicationChannel.h"

#include <csignal>
#include <future>
#include <type_traits>

using namespace LinkTest;
namespace Wire = Tollmark::Varnock::Common::Link;
namespace ComChannel = Tollmark::Varnock::Common::ComChannel;
using Tollmark::Varnock::Common::StdException;

static_assert(std::is_same_v<ComChannel::InitChannelFn, decltype(&::InitChannel)>);
static_assert(std::is_same_v<ComChannel::CloseChannelFn, decltype(&::CloseChannel)>);
static_assert(std::is_same_v<ComChannel::WriteDataFn, decltype(&::WriteData)>);
static_assert(std::is_same_v<ComChannel::WriteDataPartsFn, decltype(&::WriteDataParts)>);
static_assert(std::is_same_v<ComChannel::ReadDataFn, decltype(&::ReadData)>);
static_assert(std::is_same_v<ComChannel::GetChannelOptionFn, decltype(&::GetChannelOption)>);
static_assert(std::is_same_v<ComChannel::FreeChannelMemoryFn, decltype(&::FreeChannelMemory)>);

namespace
{

// Keeps the raw requests and may answer chosen ones with raw bytes.
struct Wiretap
{
    std::mutex mutex;
    std::vector<ByteVector> requests;
    std::map<std::uint32_t, ByteVector> rawAnswers; // by function id

    BlockLinkOptions Options()
    {
        BlockLinkOptions options;
        options.observeRequest = [this](std::span<const std::uint8_t> request)
        {
            std::lock_guard<std::mutex> lock(mutex);
            requests.emplace_back(request.begin(), request.end());
        };
        options.interceptRequest =
            [this](std::span<const std::uint8_t> request) -> std::optional<ByteVector>
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = rawAnswers.find(Wire::LoadU32(request.data()));
            if (it == rawAnswers.end())
                return std::nullopt;
            return it->second;
        };
        return options;
    }
    ByteVector Last()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests.back();
    }
};

class WrapperCalls : public LinkFixture
{
protected:
    void StartTapped() { Start(tap_.Options()); }
    Wiretap tap_;
};

} // namespace

TEST_F(WrapperCalls, SendLogConsoleWorkedExample)
{
    settings_.name = "B1";
    StartTapped();
    block->SendLogConsole(2, "abc");
    EXPECT_EQ(tap_.Last(), B({0x25, 0, 0, 0, 0x42, 0x31, 0, 2, 0, 0, 0, 0x61, 0x62, 0x63, 0}));
}

TEST_F(WrapperCalls, FramingOfTextLengthsAndComposedColumns)
{
    StartTapped();
    block->SendSyncLogConsole(1, std::string("abc"));
    ByteVector sync = tap_.Last();
    EXPECT_EQ(sync.size(), 4 + settings_.name.size() + 1 + 4 + 3 + 1);
    EXPECT_EQ(sync.back(), 0);

    block->GetRuntimeWrapper()->VisaWriteConn(5, "*IDN?", -1);
    EXPECT_EQ(tap_.Last(), Cat({U32(87), U32(5), U32(0xFFFFFFFF), T("*IDN?")}));

    block->AddTraceColumnFromVector(3, {"1", "2"}, "P");
    EXPECT_EQ(tap_.Last(),
              Cat({U32(77), U32(3), U32(4), T("1;2;"), B({0x3B}), T("P"), T(""), U32(0)}));
}

TEST_F(WrapperCalls, LongTextsAndDataArriveAsTheRequestsTheTableFrames)
{
    // Sent from the caller's memory in parts: the runtime sees the same bytes.
    tap_.rawAnswers[static_cast<std::uint32_t>(Wire::CallId::VisaWriteAndWaitTillDone)] =
        B({1, 0, 0, 0, 0});
    StartTapped();
    std::string command = "MMEM:DATA 'x', #6" + std::to_string(200000) + std::string(200000, 'a');
    block->GetRuntimeWrapper()->VisaWriteAndWaitTillDone(1, command.c_str(), 2000, true);
    EXPECT_EQ(tap_.Last(),
              Wire::EncodeRequest(
                  Wire::CallSpecOf(Wire::CallId::VisaWriteAndWaitTillDone),
                  std::vector<Wire::FieldValue>{std::uint32_t{1}, std::string_view(command),
                                                std::uint32_t{2000}, std::uint8_t{1}}));
    command[70000] = '\0';
    block->GetRuntimeWrapper()->VisaWriteConn(2, command.data(), static_cast<int>(command.size()));
    EXPECT_EQ(tap_.Last(), Cat({U32(87), U32(2), U32(static_cast<std::uint32_t>(command.size())),
                                ByteVector(command.begin(), command.end())}));
    block->GetRuntimeWrapper()->VisaWriteConn(2, command.data(), -1);
    EXPECT_EQ(tap_.Last(), Cat({U32(87), U32(2), U32(0xFFFFFFFF), T(command.substr(0, 70000))}));
}

TEST_F(WrapperCalls, AnswersAreCopiedOutAsTheCallsPromise)
{
    StartTapped();
    EXPECT_EQ(block->GetFirmwareVersion(), "V2.30.03.001");
    EXPECT_EQ(block->SendSyncMsg("TMAnalyzerOutPort", "GetSigGenSettings"), nullptr);

    void* sent = Tollmark::Varnock::Common::CreateMessageRecord(3, {1, 2, 3, 4, 5});
    std::memcpy(sent, "abc", 3);
    void* reply = block->SendSyncMsgData("TMAnalyzerOutPort", "GetSigGenSettings", sent);
    ASSERT_NE(reply, nullptr);
    EXPECT_NE(reply, sent);
    EXPECT_EQ(std::memcmp(reply, "abc", 3), 0);
    const std::int32_t replySize = Tollmark::Varnock::Common::ReadMessageHeader(reply).recordSize;
    EXPECT_EQ(replySize, 28);
    block->FreeMessageRuntime(reply);
    Tollmark::Varnock::Common::FreeMessageDeleter()(sent);

    double real = 0, imaginary = 0;
    block->SnpGetComplexValue(1, "S21", 1e9, 2, 1, real, imaginary);
    EXPECT_EQ(real, 0.5);
    EXPECT_EQ(imaginary, -0.25);

    std::string buffered;
    block->GetRuntimeWrapper()->VisaReadUntilBufferEmpty(5, buffered);
    EXPECT_EQ(buffered, std::string(11, 'b'));
}

TEST_F(WrapperCalls, FailureAnswerBecomesRuntimeErrorWithTheRuntimeText)
{
    StartTapped();
    try
    {
        block->GetTestProcedureName();
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "xyz");
    }
    // The failed answer was released: the channel serves on.
    EXPECT_EQ(block->GetFirmwareVersion(), "V2.30.03.001");
}

TEST_F(WrapperCalls, DeviceParameterTextIsBoundedByTheCallersBuffer)
{
    handler_.deviceText["Short"] = "abcde";
    handler_.deviceText["Long"] = std::string(300, 'L');
    StartTapped();
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    block->GetDeviceParamCharPtr(1, "Short", buffer);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], '#');

    std::memset(buffer, '#', sizeof buffer);
    bool flag = false;
    block->GetDeviceParamCharPtr(1, "Long", flag, buffer);
    EXPECT_TRUE(flag);
    EXPECT_EQ(std::string(buffer), std::string(255, 'L'));
    EXPECT_EQ(buffer[256], '#');
}

TEST_F(WrapperCalls, MalformedAnswersRaiseStdExceptionAndAreReleased)
{
    ByteVector replyRecord = Record(30);
    Wire::StoreU32(replyRecord.data() + 17, 40);
    tap_.rawAnswers[static_cast<std::uint32_t>(Wire::CallId::GetFirmwareVersion)] =
        B({1, 'a', 'b'});
    tap_.rawAnswers[static_cast<std::uint32_t>(Wire::CallId::GetGlobalLogLevel)] = B({1, 2, 0});
    tap_.rawAnswers[static_cast<std::uint32_t>(Wire::CallId::SendSyncMsg)] =
        Cat({B({1}), replyRecord});
    tap_.rawAnswers[static_cast<std::uint32_t>(Wire::CallId::VisaOpenConn)] = B({1, 0, 0, 0, 0});
    StartTapped();
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* expected;
    };
    const Case cases[] = {
        {"text without NUL", [this] { block->GetFirmwareVersion(); }, "no terminating NUL"},
        {"short number", [this] { block->GetGlobalLogLevel(); }, "too short"},
        {"reply record size", [this] { block->SendSyncMsg("p", "f"); }, "size field 40"},
        {"short VISA answer",
         [this]
         {
             int id = 0;
             block->GetRuntimeWrapper()->VisaOpenConn("sim", &id, 100);
         },
         "too short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        try
        {
            c.call();
            ADD_FAILURE() << "no exception";
        }
        catch (const StdException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    block->SendLogConsole(3, "still serving");
    EXPECT_EQ(handler_.Console().back().text, "still serving");
}

TEST_F(WrapperCalls, WaitDebugOnceWaitsOnlyTheFirstTime)
{
    StartTapped();
    // SIGUSR1 lets the wait go on; until the wait listens for it, it must not end the process.
    std::signal(SIGUSR1, [](int) {});
    StderrTap errors;
    auto waiting = std::async(std::launch::async, [this] { block->WaitDebugOnce(); });
    while (waiting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        ::kill(::getpid(), SIGUSR1);
    EXPECT_TRUE(errors.WaitFor("Breakpoint in Block Label"));
    EXPECT_TRUE(errors.WaitFor("Please attach to the process VarnockBlockSurrogate.exe (ID:" +
                               std::to_string(::getpid()) + ") now."));
    // The second call returns at once: no signal is needed.
    block->WaitDebugOnce();
    // The no-op handler stays: a signal sent last may still be on its way.
}
