// The block side's platform layer on Windows. The debugger wait shows a
// modal message box and is left out: nothing would close it.

#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace Platform = Tollmark::Varnock::Common::Platform;

namespace
{

TEST(Platform, FindsAnAlreadyLoadedLibraryByFileName)
{
    Platform::LibraryHandle kernel = Platform::FindLoadedLibrary("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_NE(Platform::FindSymbol(kernel, "GetCurrentProcessId"), nullptr);
    EXPECT_EQ(Platform::FindSymbol(kernel, "NoSuchSymbolAnywhere"), nullptr);
    // The failed lookup must leave the symbol's name in the error text, so that the message tells
    // what was asked for.
    EXPECT_NE(Platform::LastLibraryError().find("NoSuchSymbolAnywhere"), std::string::npos);
    Platform::CloseLibrary(kernel);
}

TEST(Platform, DoesNotLoadWhatItOnlyLooksFor)
{
    EXPECT_EQ(Platform::FindLoadedLibrary("NotLoadedHere.dll"), nullptr);
    EXPECT_FALSE(Platform::LastLibraryError().empty());
    EXPECT_EQ(Platform::OpenLibrary("C:\\nonexistent\\Missing.dll"), nullptr);
    // The name and the system's own text for the failure.
    EXPECT_NE(Platform::LastLibraryError().find("Missing.dll: "), std::string::npos)
        << Platform::LastLibraryError();
    EXPECT_STREQ(Platform::SharedLibrarySuffix(), ".dll");
    Platform::CloseLibrary(nullptr);
}

TEST(Platform, ThreadNameIsShownWhole)
{
    using Read = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time because older Windows systems lack this function, and a direct import
    // would keep the test program from starting there. The cast through void* avoids a compiler
    // warning about unlike function types.
    const auto read = reinterpret_cast<Read>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetThreadDescription")));
    if (read == nullptr)
        GTEST_SKIP() << "this system keeps no thread names";
    std::wstring seen;
    std::thread worker(
        [&]
        {
            // The name belongs to the calling thread, so it is set and read inside the worker.
            Platform::NameCurrentThread("TMAnalyzer_ExecuteBlockFunctionExcept");
            PWSTR name = nullptr;
            if (SUCCEEDED(read(GetCurrentThread(), &name)) && name != nullptr)
            {
                // Copied first, because the system allocates this string and the caller must
                // release it with LocalFree.
                seen = name;
                LocalFree(name);
            }
        });
    worker.join();
    // All 37 characters survive, unlike on Linux, where 15 is the limit.
    EXPECT_EQ(seen, L"TMAnalyzer_ExecuteBlockFunctionExcept");
}

TEST(Platform, MonotonicCounterNeverGoesBack)
{
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    ASSERT_TRUE(Platform::ReadMonotonicNanoseconds(first));
    Platform::SleepMilliseconds(1);
    ASSERT_TRUE(Platform::ReadMonotonicNanoseconds(second));
    // One millisecond is 1000000 nanoseconds, the least the counter must have advanced over the
    // sleep.
    EXPECT_GE(second - first, 1000000u);
}

TEST(Platform, ProcessIdAndDebugger)
{
    EXPECT_EQ(Platform::CurrentProcessId(), static_cast<std::uint32_t>(GetCurrentProcessId()));
    EXPECT_FALSE(Platform::IsDebuggerAttached());
}

} // namespace
