#include "toolkit/platform/WakePipe.h"
#include "toolkit/platform/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>

namespace
{
namespace Platform = Tollmark::Varnock::Toolkit::Platform;

bool Readable(const Platform::WakePipe& pipe)
{
    pollfd p{pipe.ReadFd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(WakePipe, ReadableFromThePokeUntilDrained)
{
    const Platform::WakePipe pipe("test");
    EXPECT_FALSE(Readable(pipe));
    pipe.Poke();
    pipe.Poke();
    EXPECT_TRUE(Readable(pipe));
    pipe.Drain();
    EXPECT_FALSE(Readable(pipe));
    pipe.Drain(); // an empty pipe does not block
}

TEST(WakePipe, ManyPokesNeverBlock)
{
    const Platform::WakePipe pipe("test");
    for (int i = 0; i < 200000; ++i) // past what the pipe holds
        pipe.Poke();
    EXPECT_TRUE(Readable(pipe));
}

TEST(MakeUniqueFolder, MakesAFolderOfItsOwnForTheOwnerOnly)
{
    const auto pattern = std::filesystem::temp_directory_path() / "wake-pipe-test-XXXXXX";
    const auto first = Platform::MakeUniqueFolder(pattern);
    const auto second = Platform::MakeUniqueFolder(pattern);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::filesystem::is_directory(first));
    EXPECT_EQ(std::filesystem::status(first).permissions(), std::filesystem::perms::owner_all);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

TEST(MakeUniqueFolder, AnswersEmptyWhereNoFolderCanBeMade)
{
    EXPECT_TRUE(Platform::MakeUniqueFolder("/nonexistent-folder/x-XXXXXX").empty());
    EXPECT_TRUE(Platform::MakeUniqueFolder("no-placeholder").empty());
}

} // namespace
