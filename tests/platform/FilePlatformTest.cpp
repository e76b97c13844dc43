#include "toolkit/platform/NoFollowWrite.h"
#include "toolkit/platform/PrivateFolder.h"
#include "toolkit/platform/UserId.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
namespace fs = std::filesystem;
namespace Platform = Tollmark::Varnock::Toolkit::Platform;

class FilePlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "file-platform-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string At(const std::string& name) const { return (root_ / name).string(); }
    std::string Content(const std::string& name) const
    {
        std::ifstream in(At(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path root_;
};

TEST_F(FilePlatformTest, StatusTellsWhatIsAtThePathItself)
{
    fs::create_directory(At("folder"));
    fs::permissions(At("folder"), fs::perms(0750));
    std::ofstream(At("file")) << "x";
    fs::create_directory_symlink(At("folder"), At("link"));

    const Platform::EntryStatus folder = Platform::StatusWithoutFollowing(At("folder"));
    EXPECT_FALSE(folder.error);
    EXPECT_TRUE(folder.isFolder);
    EXPECT_TRUE(folder.ownedByThisUser);
    EXPECT_EQ(folder.ownerText, "user id " + std::to_string(Platform::EffectiveUserId()));
    EXPECT_FALSE(folder.privateToOwner);
    EXPECT_EQ(folder.accessText, "mode 0750");

    EXPECT_FALSE(Platform::StatusWithoutFollowing(At("file")).isFolder);
    const Platform::EntryStatus link = Platform::StatusWithoutFollowing(At("link"));
    EXPECT_FALSE(link.error);
    EXPECT_FALSE(link.isFolder) << "a link to a folder is not a folder";
    EXPECT_EQ(Platform::StatusWithoutFollowing(At("missing")).error,
              std::errc::no_such_file_or_directory);
}

TEST_F(FilePlatformTest, MadeFolderIsPrivateWhateverTheUmask)
{
    // This umask takes the owner's write and search bits from what mkdir makes.
    const mode_t previous = ::umask(0277);
    const Platform::MadeFolder made = Platform::MakePrivateFolder(At("made"));
    ::umask(previous);
    EXPECT_EQ(made.outcome, Platform::MadeFolder::Outcome::Made);
    const Platform::EntryStatus status = Platform::StatusWithoutFollowing(At("made"));
    EXPECT_TRUE(status.privateToOwner);
    EXPECT_EQ(status.accessText, "mode 0700");
}

TEST_F(FilePlatformTest, WhatIsThereAlreadyIsLeftAsItIs)
{
    fs::create_directory(At("open"));
    fs::permissions(At("open"), fs::perms(0755));
    fs::create_directory_symlink(root_, At("link"));
    for (const char* name : {"open", "link"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Platform::MakePrivateFolder(At(name)).outcome,
                  Platform::MadeFolder::Outcome::AlreadyThere);
    }
    EXPECT_EQ(Platform::StatusWithoutFollowing(At("open")).accessText, "mode 0755");
    EXPECT_FALSE(Platform::StatusWithoutFollowing(At("link")).isFolder);
}

TEST_F(FilePlatformTest, FolderWithoutParentIsNotCreated)
{
    const Platform::MadeFolder made = Platform::MakePrivateFolder(At("no/such"));
    EXPECT_EQ(made.outcome, Platform::MadeFolder::Outcome::NotCreated);
    EXPECT_EQ(made.error, std::errc::no_such_file_or_directory);
}

TEST_F(FilePlatformTest, WriteReplacesTheWholeFile)
{
    std::ofstream(At("file")) << "a longer earlier content";
    const std::string bytes("new\0bytes", 9);
    EXPECT_EQ(Platform::WriteFileWithoutFollowing(At("file"), bytes), Platform::FileWrite::Written);
    EXPECT_EQ(Content("file"), bytes);
    EXPECT_EQ(Platform::WriteFileWithoutFollowing(At("empty"), ""), Platform::FileWrite::Written);
    EXPECT_TRUE(fs::is_regular_file(At("empty")));
}

TEST_F(FilePlatformTest, WriteNeverGoesThroughALinkAtTheName)
{
    std::ofstream(At("target")) << "kept";
    fs::create_symlink(At("target"), At("link"));
    fs::create_symlink(At("nowhere"), At("dangling"));
    for (const char* name : {"link", "dangling", "no/such/folder"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Platform::WriteFileWithoutFollowing(At(name), "x"),
                  Platform::FileWrite::NotOpened);
    }
    EXPECT_EQ(Content("target"), "kept");
    EXPECT_FALSE(fs::exists(At("nowhere")));
}

} // namespace
