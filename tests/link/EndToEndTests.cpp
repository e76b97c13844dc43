// Two processes: this test is the runtime, VarnockBlockSurrogate hosts the
// real B_DeviceTMAnalyzer.so, and the link between them is the real one.
// The test answers the block's VISA calls as a scripted instrument.

#include "runtime/link/BlockLink.h"
#include "runtime/link/SurrogateHost.h"
#include "tests/link/EndToEndSupport.h"
#include "tests/link/ScriptedInstrument.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

using namespace Tollmark::Varnock::Runtime::Link;
using LinkTest::InitRecord;
using LinkTest::ReplyText;
using LinkTest::ScriptedInstrument;

namespace
{

RecordBytes EmptyRecord()
{
    return BlockLink::MakeRecord({1, 7, 0, 1, 0}, std::vector<std::uint8_t>(1, 0));
}

class EndToEnd : public LinkTest::EndToEndFixture
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/varnock-link-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        channelDir_ = pattern;
        setenv("VARNOCK_CHANNEL_DIR", channelDir_.c_str(), 1);
        AddAnalyzerInstance(false);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(channelDir_, ignored);
    }

    std::string channelDir_;
};

} // namespace

TEST_F(EndToEnd, BlockFunctionsRunInTheHostAndTheBlockStopsCleanly)
{
    link_ = std::make_unique<BlockLink>(linkOptions_, instrument_);
    SurrogateHost host(hostOptions_);
    ASSERT_TRUE(host.WaitReady(std::chrono::seconds(30))) << HostLines();

    ExecuteResult init = Run("Init", InitRecord("TCPIP::127.0.0.1::5025::SOCKET"));
    ASSERT_TRUE(init.ok) << init.error << "\n" << HostLines();
    EXPECT_TRUE(init.replied);
    EXPECT_EQ(ReplyText(init.reply), "Init Okay");
    EXPECT_TRUE(instrument_.Logged("4 Executing block function: B_DeviceTMAnalyzer Init"));

    ExecuteResult identity = Run("PrintIdentity", EmptyRecord());
    ASSERT_TRUE(identity.ok) << identity.error;
    EXPECT_TRUE(instrument_.Logged("PrintIdentity: Tollmark,ZR9-26,101234,2.30.03.001"));

    std::vector<std::uint8_t> option(30, 0);
    std::memcpy(option.data(), "Q27", 3);
    ExecuteResult checkOption = Run("CheckOption", BlockLink::MakeRecord({1, 7, 0, 1, 0}, option));
    ASSERT_TRUE(checkOption.ok) << checkOption.error;
    ASSERT_TRUE(checkOption.reply && checkOption.reply->size() == 26);
    EXPECT_EQ((*checkOption.reply)[25], 1);

    ExecuteResult unknown = Run("init", EmptyRecord()); // ids are case-sensitive
    ASSERT_TRUE(unknown.ok) << unknown.error;
    EXPECT_TRUE(unknown.replied);
    EXPECT_FALSE(unknown.reply.has_value()); // the reply without record
    EXPECT_TRUE(instrument_.Logged(
        "2 BlockFunction 'init#1' isn't implemented in Block. 'init#1' will not be executed."));

    CheckResult check = link_->Check();
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.passed);

    CatchResult caught = link_->Catch();
    EXPECT_TRUE(caught.ok) << caught.error;

    ExecuteResult failing = Run("Init", InitRecord("TCPIP::absent::INSTR"));
    EXPECT_FALSE(failing.ok);
    EXPECT_EQ(failing.error, "VISA device TMAnalyzer not found. TMAnalyzer Init with Resource "
                             "TCPIP::absent::INSTR failed!");
    EXPECT_FALSE(failing.replied);

    EXPECT_EQ(host.Stop(std::chrono::seconds(30)), kHostStopped) << HostLines();
    EXPECT_TRUE(link_->Stopped());
    EXPECT_EQ(link_->ServingError(), "");
}

TEST_F(EndToEnd, HostExitsByItselfWhenTheRuntimeDiesMidCall)
{
    // Orphaned descendants come back to this process, so it can wait for the host.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pidPipe[2];
    ASSERT_EQ(pipe(pidPipe), 0);
    pid_t runtime = fork();
    ASSERT_GE(runtime, 0);
    if (runtime == 0)
    {
        // The runtime: dies as the block's Init waits for VisaOpenConn's answer.
        close(pidPipe[0]);
        link_ = std::make_unique<BlockLink>(linkOptions_, instrument_);
        hostOptions_.onLine = nullptr;
        SurrogateHost host(hostOptions_);
        pid_t hostPid = host.Pid();
        if (write(pidPipe[1], &hostPid, sizeof hostPid) != sizeof hostPid ||
            !host.WaitReady(std::chrono::seconds(30)))
            _exit(1);
        instrument_.onOpen = [] { _exit(0); };
        Run("Init", InitRecord("TCPIP::127.0.0.1::5025::SOCKET"));
        _exit(1);
    }
    close(pidPipe[1]);
    pid_t hostPid = 0;
    ASSERT_EQ(read(pidPipe[0], &hostPid, sizeof hostPid), static_cast<ssize_t>(sizeof hostPid));
    close(pidPipe[0]);
    int runtimeStatus = 0;
    ASSERT_EQ(waitpid(runtime, &runtimeStatus, 0), runtime);
    ASSERT_TRUE(WIFEXITED(runtimeStatus) && WEXITSTATUS(runtimeStatus) == 0)
        << "the runtime did not die mid-call";

    int hostWatch = static_cast<int>(syscall(SYS_pidfd_open, hostPid, 0));
    ASSERT_GE(hostWatch, 0);
    pollfd watch{hostWatch, POLLIN, 0};
    int ready = poll(&watch, 1, 60000); // a bound against a hang, not a timing expectation
    if (ready != 1)
        kill(hostPid, SIGKILL);
    close(hostWatch);
    int hostStatus = 0;
    ASSERT_EQ(waitpid(hostPid, &hostStatus, 0), hostPid);
    ASSERT_EQ(ready, 1) << "the host hung after its runtime died";
    // End of input means the runtime is gone (3); a host that wrote to the
    // dead runtime's pipes first may also end by SIGPIPE.
    const bool gone = (WIFEXITED(hostStatus) && WEXITSTATUS(hostStatus) == kHostRuntimeGone) ||
                      (WIFSIGNALED(hostStatus) && WTERMSIG(hostStatus) == SIGPIPE);
    EXPECT_TRUE(gone) << "host status " << hostStatus;
}

TEST_F(EndToEnd, BlockWhoseChannelsCannotBeOpenedIsNotCreated)
{
    SurrogateHost host(hostOptions_); // no BlockLink: nobody created the channels
    EXPECT_FALSE(host.WaitReady(std::chrono::seconds(30)));
    EXPECT_EQ(host.WaitExit(std::chrono::seconds(30)), std::optional<int>(kHostInstantiateFailed));
    EXPECT_NE(HostLines().find("analyzer-block"), std::string::npos) << HostLines();
}
