#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace Platform = Tollmark::Varnock::Common::Platform;

namespace
{

TEST(Platform, FindsAnAlreadyLoadedLibraryByFileName)
{
    Platform::LibraryHandle libc = Platform::FindLoadedLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(Platform::FindSymbol(libc, "strlen"), nullptr);
    EXPECT_EQ(Platform::FindSymbol(libc, "NoSuchSymbolAnywhere"), nullptr);
    EXPECT_FALSE(Platform::LastLibraryError().empty());
    Platform::CloseLibrary(libc);
}

TEST(Platform, DoesNotLoadWhatItOnlyLooksFor)
{
    EXPECT_EQ(Platform::FindLoadedLibrary("libNotLoadedHere.so"), nullptr);
    EXPECT_FALSE(Platform::LastLibraryError().empty());
    EXPECT_EQ(Platform::OpenLibrary("/nonexistent/libMissing.so"), nullptr);
    EXPECT_NE(Platform::LastLibraryError().find("libMissing"), std::string::npos);
    EXPECT_STREQ(Platform::SharedLibrarySuffix(), ".so");
    Platform::CloseLibrary(nullptr);
}

TEST(Platform, ThreadNameIsCutToFifteenCharacters)
{
    std::string seen;
    std::thread worker(
        [&]
        {
            Platform::NameCurrentThread("TMAnalyzer_ExecuteBlockFunctionExcept");
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seen = name;
        });
    worker.join();
    EXPECT_EQ(seen, "TMAnalyzer_Exec");
}

TEST(Platform, MonotonicCounterNeverGoesBack)
{
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    ASSERT_TRUE(Platform::ReadMonotonicNanoseconds(first));
    Platform::SleepMilliseconds(1);
    ASSERT_TRUE(Platform::ReadMonotonicNanoseconds(second));
    EXPECT_GE(second - first, 1000000u);
}

TEST(Platform, ProcessIdAndDebugger)
{
    EXPECT_EQ(Platform::CurrentProcessId(), static_cast<std::uint32_t>(getpid()));
    EXPECT_FALSE(Platform::IsDebuggerAttached());
}

bool ContinueHandlerInstalled()
{
    struct sigaction current
    {
    };
    sigaction(SIGUSR1, nullptr, &current);
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

TEST(Platform, DebuggerWaitEndsOnTheContinueSignal)
{
    std::thread waiter([] { Platform::WaitForDebugger("Breakpoint in Block X", "attach now"); });
    while (!ContinueHandlerInstalled())
        std::this_thread::yield();
    kill(getpid(), SIGUSR1);
    waiter.join();
    EXPECT_FALSE(ContinueHandlerInstalled()); // the previous disposition is back
}

} // namespace
