#include "toolkit/platform/ProcessTable.h"
#include "toolkit/platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Platform = Tollmark::Varnock::Toolkit::Platform;
using namespace std::chrono_literals;

namespace
{

bool Lists(const std::vector<int>& pids, int pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A program name with blanks and parentheses, as the process table's own
// "pid (name) state parent" line shows it.
TEST(ProcessTable, FindsAChildWithAnAwkwardNameAndLosesItOnceReaped)
{
    auto folder = (std::filesystem::temp_directory_path() / "varnock-proc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const auto program = std::filesystem::path(folder) / "sl (1) ) eep";
    std::filesystem::create_symlink("/bin/sleep", program);

    auto child = Platform::ChildProcess::Start({program.string(), "30"}, {}, nullptr);
    const int pid = child->Pid();
    EXPECT_TRUE(Lists(Platform::ChildProcessIds(static_cast<int>(::getpid())), pid));
    EXPECT_EQ(Platform::ProgramNameOf(pid), "sl (1) ) eep");
    EXPECT_FALSE(Lists(Platform::ChildProcessIds(pid), pid));

    child->Kill();
    EXPECT_TRUE(child->WaitFor(5s).has_value());
    EXPECT_FALSE(Lists(Platform::ChildProcessIds(static_cast<int>(::getpid())), pid));
    EXPECT_FALSE(Platform::ResidentMemoryOf(pid).has_value());
    std::filesystem::remove_all(folder);
}

TEST(ProcessTable, ResidentMemoryIsInMebibytesAndThePeakStays)
{
    const int self = static_cast<int>(::getpid());
    const auto before = Platform::ResidentMemoryOf(self);
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(before->residentMiB, 0);
    EXPECT_GE(before->peakMiB, before->residentMiB);

    constexpr std::size_t kTouched = 64u << 20;
    {
        std::vector<char> block(kTouched, 1); // every page written
        // Seen by the compiler as used: clang drops an allocation nothing reads.
        asm volatile("" : : "r"(block.data()) : "memory");
        const auto held = Platform::ResidentMemoryOf(self);
        ASSERT_TRUE(held.has_value());
        EXPECT_GT(held->residentMiB - before->residentMiB, 60);
        EXPECT_LT(held->residentMiB - before->residentMiB, 1024) << "kB taken for MiB";
        EXPECT_GE(held->peakMiB, held->residentMiB);
    }
    const auto after = Platform::ResidentMemoryOf(self);
    ASSERT_TRUE(after.has_value());
    EXPECT_GT(after->peakMiB - before->residentMiB, 60) << "the peak keeps what was held";
}

} // namespace
