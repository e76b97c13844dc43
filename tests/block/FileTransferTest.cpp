// TransferFile and CopyFiles against files in a temporary folder.
#include "blocks/b_devicetmanalyzer/files/FileTransferWorker.h"
#include "tests/block/AnalyzerBlockFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace TM_B_DeviceTMAnalyzer::Testing
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr const char* kUser = "C:\\T_M\\Instr\\user";

// The commands every transfer to kUser starts with, its folder existing.
const std::vector<std::string> kPrologue = {"wait MMEM:CDIR 'C:\\T_M\\Instr\\user' 2000",
                                            "query MMEM:CDIR?", "write MMEM:CAT:LONG?", "read -1"};

class FileTransferTest : public AnalyzerBlockTest
{
protected:
    void SetUp() override
    {
        AnalyzerBlockTest::SetUp();
        // Parameterised names hold '/': one folder per test all the same.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        root_ = fs::temp_directory_path() /
                ("varnock-transfer-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "dut");
        runtime->SetPath(6, (root_ / "dut").string() + "/");
        runtime->SetAnswer("MMEM:CDIR?", std::string("\"") + kUser + "\"\n");
        InitAndClear();
    }
    void TearDown() override { fs::remove_all(root_); }

    void WriteFile(const fs::path& path, const std::string& bytes) const
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Writes as "write <text>" or "binary <bytes>" (what a length-carrying write sends).
    std::vector<std::string> Transfer() const
    {
        std::vector<std::string> lines;
        for (const auto& call : runtime->Calls())
        {
            if (call.name == "VisaWriteConn" && call.args.size() > 2 && call.args[2] != "-1")
                lines.push_back("binary " + call.args[1]);
            else if (call.name == "VisaWriteConn" || call.name == "VisaWriteAndWaitTillDone" ||
                     call.name == "VisaQueryConn" || call.name == "VisaReadConn")
                lines.push_back(DialogueLine(call));
        }
        return lines;
    }

    static std::string DialogueLine(const Tollmark::Varnock::Testing::RecordedCall& call)
    {
        const auto& a = call.args;
        if (call.name == "VisaWriteConn")
            return "write " + a[1];
        if (call.name == "VisaReadConn")
            return "read " + a[1];
        if (call.name == "VisaQueryConn")
            return "query " + a[1];
        return "wait " + a[1] + " " + a[2];
    }

    std::vector<std::string> Body() const
    {
        auto lines = Transfer();
        return std::vector<std::string>(lines.begin() + std::min(lines.size(), kPrologue.size()),
                                        lines.end());
    }

    fs::path root_;
};

TEST_F(FileTransferTest, AFolderGoesFileByFileEachWithItsOwnHeaderAndName)
{
    WriteFile(root_ / "dut" / "a.csv", "abc");
    WriteFile(root_ / "dut" / "b.csv", "12345");
    WriteFile(root_ / "dut" / "empty.csv", "");
    WriteFile(root_ / "dut" / "ten.csv", "0123456789");
    WriteFile(root_ / "dut" / "sub" / "deep.csv", "not sent");

    block->TransferFile("", "", kUser, "defaultName.csv");

    const auto lines = Transfer();
    ASSERT_GE(lines.size(), kPrologue.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), kPrologue);
    // Pairs of name and data, in the folder's own order.
    std::vector<std::string> pairs;
    for (std::size_t i = kPrologue.size(); i + 1 < lines.size(); i += 2)
        pairs.push_back(lines[i] + " | " + lines[i + 1]);
    EXPECT_EQ(lines.size(), kPrologue.size() + 2 * 4);
    EXPECT_THAT(pairs, UnorderedElementsAre(
                           "write MMEM:NAME 'C:\\T_M\\Instr\\user\\a.csv' | write MMEM:DATA "
                           "'C:\\T_M\\Instr\\user\\a.csv', #13abc",
                           "write MMEM:NAME 'C:\\T_M\\Instr\\user\\b.csv' | write MMEM:DATA "
                           "'C:\\T_M\\Instr\\user\\b.csv', #1512345",
                           "write MMEM:NAME 'C:\\T_M\\Instr\\user\\empty.csv' | write MMEM:DATA "
                           "'C:\\T_M\\Instr\\user\\empty.csv', #10",
                           "write MMEM:NAME 'C:\\T_M\\Instr\\user\\ten.csv' | write MMEM:DATA "
                           "'C:\\T_M\\Instr\\user\\ten.csv', #2100123456789"));
}

TEST_F(FileTransferTest, OneFileUnderANewNameWaitsForEachCommand)
{
    WriteFile(root_ / "data" / "trace_3_17_2.csv", "1,2\n3,4\n");
    block->SetContextWord0(3);
    block->SetContextWord1(17);
    block->SetContextWord3(2);

    block->TransferFile((root_ / "data").string().c_str(), "trace*.csv",
                        "C:\\T_M\\Instr\\user\\new", "renamed.csv");

    EXPECT_THAT(
        Transfer(),
        ElementsAre("wait MMEM:CDIR 'C:\\T_M\\Instr\\user\\new' 2000", "query MMEM:CDIR?",
                    "wait MMEM:MDIR 'C:\\T_M\\Instr\\user\\new' 2000", "write MMEM:CAT:LONG?",
                    "read -1", "wait MMEM:NAME 'C:\\T_M\\Instr\\user\\new\\renamed.csv' 2000",
                    "wait MMEM:DATA 'C:\\T_M\\Instr\\user\\new\\renamed.csv', #181,2\n3,4\n "
                    "2000"));
    EXPECT_TRUE(Logged("4 Trace file: trace_3_17_2.csv, "));
}

TEST_F(FileTransferTest, AnExpandedNameWithoutNewNameKeepsItsOwnAndOnlyTheFirstStarGoes)
{
    WriteFile(root_ / "dut" / "t_0_0_0*.csv", "x");
    if (!fs::exists(root_ / "dut" / "t_0_0_0*.csv"))
        GTEST_SKIP() << "this system allows no '*' in a file name (Windows)";
    block->TransferFile("", "t**.csv", kUser, "");
    EXPECT_THAT(Body(), ElementsAre("write MMEM:NAME 'C:\\T_M\\Instr\\user\\t_0_0_0*.csv'",
                                    "write MMEM:DATA 'C:\\T_M\\Instr\\user\\t_0_0_0*.csv', #11x"));
}

TEST_F(FileTransferTest, BackslashesInLocalPathsAreSeparators)
{
    WriteFile(root_ / "data" / "sub" / "a.csv", "abc");
    const std::string windowsStyle = (root_ / "data").string() + "\\sub";
    block->TransferFile(windowsStyle.c_str(), "a.csv", kUser, "b.csv");
    EXPECT_THAT(Body(), ElementsAre("wait MMEM:NAME 'C:\\T_M\\Instr\\user\\b.csv' 2000",
                                    "wait MMEM:DATA 'C:\\T_M\\Instr\\user\\b.csv', #13abc 2000"));
}

TEST_F(FileTransferTest, FileContentsWithNulGoByteForByteInALengthCarryingWrite)
{
    const std::string bytes("a\0b\n\0", 5);
    WriteFile(root_ / "dut" / "bin.dat", bytes);

    block->TransferFile("", "", kUser, "ignored.csv");
    EXPECT_THAT(Body(), ElementsAre("write MMEM:NAME 'C:\\T_M\\Instr\\user\\bin.dat'",
                                    "binary MMEM:DATA 'C:\\T_M\\Instr\\user\\bin.dat', #15" +
                                        bytes + "\n"));

    runtime->ClearCalls();
    block->TransferFile("", "bin.dat", kUser, "copy.dat");
    EXPECT_THAT(Body(),
                ElementsAre("wait MMEM:NAME 'C:\\T_M\\Instr\\user\\copy.dat' 2000",
                            "binary MMEM:DATA 'C:\\T_M\\Instr\\user\\copy.dat', #15" + bytes + "\n",
                            "wait  2000"));
}

TEST_F(FileTransferTest, MissingAndOversizedFilesAreLoggedAndSkipped)
{
    WriteFile(root_ / "dut" / "ok.csv", "ok");
    // Sparse: large on paper, nothing on disk, and never read.
    fs::resize_file((WriteFile(root_ / "dut" / "huge.bin", ""), root_ / "dut" / "huge.bin"),
                    300ull << 20);

    block->TransferFile("", "missing.csv", kUser, "x.csv");
    EXPECT_TRUE(
        Logged("1 File can not be opened. (" + (root_ / "dut" / "missing.csv").string() + ")"));
    EXPECT_THAT(Body(), IsEmpty());

    runtime->ClearCalls();
    block->TransferFile("", "", kUser, "");
    const std::string huge = (root_ / "dut" / "huge.bin").string();
    const std::size_t header =
        std::string("MMEM:DATA 'C:\\T_M\\Instr\\user\\huge.bin', #9314572800").size();
    EXPECT_TRUE(Logged("1 File can not be transferred. (" + huge +
                       ": 314572800 bytes, more than the " +
                       std::to_string((256u << 20) - 13 - header) + " bytes one transfer holds)"))
        << ::testing::PrintToString(Console());
    EXPECT_THAT(Body(), ElementsAre("write MMEM:NAME 'C:\\T_M\\Instr\\user\\ok.csv'",
                                    "write MMEM:DATA 'C:\\T_M\\Instr\\user\\ok.csv', #12ok"));
}

TEST_F(FileTransferTest, AFolderThatCannotBeListedFailsBeforeAnythingIsSent)
{
    const std::string message =
        FailureOf([&] { block->TransferFile("no-such-folder", "", kUser, ""); });
    // The system's own text for a folder that is not there.
#if defined(_WIN32)
    const std::string missing = std::system_category().message(3); // ERROR_PATH_NOT_FOUND
#else
    const std::string missing = std::generic_category().message(ENOENT);
#endif
    EXPECT_NE(message.find(missing), std::string::npos) << message;
    EXPECT_NE(message.find("no-such-folder"), std::string::npos) << message;
    EXPECT_THAT(Transfer(), IsEmpty());
}

TEST_F(FileTransferTest, TheCurrentFolderTestIsCaseSensitiveAndAnEmptyListStillSetsUp)
{
    runtime->SetAnswer("MMEM:CDIR?", "\"c:\\t_m\\instr\\user\"\n");
    block->TransferFile("", "", kUser, "");
    EXPECT_THAT(Transfer(),
                ElementsAre("wait MMEM:CDIR 'C:\\T_M\\Instr\\user' 2000", "query MMEM:CDIR?",
                            "wait MMEM:MDIR 'C:\\T_M\\Instr\\user' 2000", "write MMEM:CAT:LONG?",
                            "read -1"));
}

struct ResolveCase
{
    const char* input;
    std::string expected; // after the DUT folder when relative
    bool relative;
};

class ResolvePathCases : public FileTransferTest, public ::testing::WithParamInterface<ResolveCase>
{
};

TEST_P(ResolvePathCases, HangsRelativeFormsBelowTheDutFolder)
{
    const std::string dut = (root_ / "dut").string() + "/";
    EXPECT_EQ(FileTransferWorker(*block->GetWorker()).ResolvePath(GetParam().input),
              (GetParam().relative ? dut : std::string()) + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, ResolvePathCases,
                         ::testing::Values(ResolveCase{"..\\data", "..\\data", true},
                                           ResolveCase{"../data/x", "..\\data/x", true},
                                           ResolveCase{".\\data", "data", true},
                                           ResolveCase{"./data", "data", true},
                                           ResolveCase{"C:\\data", "C:\\data", false},
                                           ResolveCase{"/srv/data", "/srv/data", false}));

TEST_F(FileTransferTest, ExpandFileNameWildcardUsesTheCallsContextWords)
{
    block->SetContextWord0(3);
    block->SetContextWord1(17);
    block->SetContextWord3(2);
    std::string name = "trace*.csv";
    EXPECT_TRUE(FileTransferWorker(*block->GetWorker()).ExpandFileNameWildcard(name));
    EXPECT_EQ(name, "trace_3_17_2.csv");
    name = "a*b*";
    EXPECT_TRUE(FileTransferWorker(*block->GetWorker()).ExpandFileNameWildcard(name));
    EXPECT_EQ(name, "a_3_17_2b*");
    name = "plain.csv";
    EXPECT_FALSE(FileTransferWorker(*block->GetWorker()).ExpandFileNameWildcard(name));
    EXPECT_EQ(name, "plain.csv");
}

TEST_F(AnalyzerBlockTest, TransferFileInEmulationReadsAndSendsNothingAndNeedsNoInit)
{
    MakeBlock(true);
    block->TransferFile("/no/such/folder", "", kUser, "");
    EXPECT_THAT(Console(),
                ElementsAre("3 TransferFile: Emulation Mode - no files will be transferred"));
    EXPECT_THAT(Dialogue(), IsEmpty());

    MakeBlock(false);
    EXPECT_EQ(FailureOf([&] { block->TransferFile("", "", kUser, ""); }),
              ", Worker is not initialized. Please add the 'Init' BlockFunction to your test "
              "procedure.");
}

struct CopyCase
{
    const char* resource;
    std::string host; // empty: no copy
};

class CopyFilesCases : public AnalyzerBlockTest, public ::testing::WithParamInterface<CopyCase>
{
};

TEST_P(CopyFilesCases, TakesTheHostFromTheThirdFieldOfTheResource)
{
    InitArguments init;
    init.resource = GetParam().resource;
    InitAndClear(init);
    runtime->SetPath(1, "/project/");

    if (GetParam().host.empty())
    {
        EXPECT_EQ(FailureOf([&] { block->CopyFiles("Analyzer_rcopy.cmd"); }),
                  "Copying of ConfigurationFiles failed!");
        EXPECT_EQ(runtime->CountOf("RemoteCopy"), 0u);
        EXPECT_TRUE(Logged(std::string("1 Copying of ConfigurationFiles: the resource '") +
                           GetParam().resource + "' names no host."));
        return;
    }
    EXPECT_EQ(block->CopyFiles("Analyzer_rcopy.cmd")->GetFilesCopied(), 0);
    const auto calls = runtime->CallsNamed("RemoteCopy");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"/project/ConfigurationFiles\\Analyzer_rcopy.cmd",
                                        GetParam().host, ""}));
    EXPECT_THAT(ResultsNamed("Analyzer Copy Files"),
                ElementsAre(::testing::StartsWith("0 Analyzer Copy Files ms ")));
}

INSTANTIATE_TEST_SUITE_P(Resources, CopyFilesCases,
                         ::testing::Values(CopyCase{"TCPIP::host::hislip0", "host"},
                                           CopyCase{"TCPIP::192.168.1.5::5025::SOCKET",
                                                    "192.168.1.5"},
                                           CopyCase{"TCPIP::", ""}, CopyCase{"analyzer", ""}));

TEST_F(AnalyzerBlockTest, CopyFilesFailsWhenTheRuntimeDoesNotCopy)
{
    InitAndClear();
    runtime->SetBoolResult("RemoteCopy", false);
    EXPECT_EQ(FailureOf([&] { block->CopyFiles("Analyzer_rcopy.cmd"); }),
              "Copying of ConfigurationFiles failed!");
    EXPECT_THAT(ResultsNamed("Analyzer Copy Files"), IsEmpty());

    MakeBlock(true);
    RunInit();
    EXPECT_EQ(FailureOf([&] { block->CopyFiles("Analyzer_rcopy.cmd"); }),
              "Copying of ConfigurationFiles failed!"); // the emulated resource names no host
}

TEST(CurrentFolderTest, AnswersCompareAsWholePaths)
{
    struct Case
    {
        const char* answer;
        const char* folder;
        bool current;
    };
    const std::vector<Case> cases = {
        {"\"C:\\T_M\\Instr\\user\"\n", "C:\\T_M\\Instr\\user", true},
        {"\"C:\\T_M\\Instr\\user\"", "C:\\T_M\\Instr\\user", true},
        // A prefix of the current folder is another folder.
        {"\"C:\\T_M\\Instr\\user\"\n", "C:\\T_M\\Instr\\use", false},
        {"\"C:\\T_M\\Instr\\user\\sub\"\n", "C:\\T_M\\Instr\\user", false},
        // A trailing separator on either side names the same folder.
        {"\"C:\\T_M\\Instr\\user\\\"\n", "C:\\T_M\\Instr\\user", true},
        {"\"C:\\T_M\\Instr\\user\"\n", "C:\\T_M\\Instr\\user\\", true},
        {"'C:\\data'", "C:\\data", true},
        {"\"c:\\t_m\\instr\\user\"\n", "C:\\T_M\\Instr\\user", false}, // case counts
        // Without a quote on both ends the answer stands as it is.
        {"C:\\data\n", "C:\\data", true},
        {"\"C:\\data\n", "C:\\data", false},
        {"", "", true},
        {"", "C:\\data", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.answer) + " / " + c.folder);
        EXPECT_EQ(FileTransferWorker::IsCurrentFolder(c.answer, c.folder), c.current);
    }
}

TEST_F(FileTransferTest, APrefixOfTheCurrentFolderIsMadeBeforeTheFileGoes)
{
    WriteFile(root_ / "dut" / "a.csv", "abc");
    block->TransferFile("", "a.csv", "C:\\T_M\\Instr\\use", "");
    EXPECT_THAT(Transfer(),
                ElementsAre("wait MMEM:CDIR 'C:\\T_M\\Instr\\use' 2000", "query MMEM:CDIR?",
                            "wait MMEM:MDIR 'C:\\T_M\\Instr\\use' 2000", "write MMEM:CAT:LONG?",
                            "read -1", "write MMEM:NAME 'C:\\T_M\\Instr\\use\\a.csv'",
                            "write MMEM:DATA 'C:\\T_M\\Instr\\use\\a.csv', #13abc"));
}

TEST_F(FileTransferTest, AFolderThatCannotBeEnteredOrMadeEndsTheTransferNamingIt)
{
    struct Case
    {
        const char* name;
        const char* failing; // the runtime call that fails
        int okCallsBefore;   // of the same kind
        std::vector<std::string> sent;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"folder change",
         "VisaWriteAndWaitTillDone",
         0,
         {"wait MMEM:CDIR 'C:\\data' 2000"},
         "TransferFile: the analyzer did not change to the folder 'C:\\data'; nothing "
         "transferred."},
        {"current-folder query",
         "VisaQueryConn",
         0,
         {"wait MMEM:CDIR 'C:\\data' 2000", "query MMEM:CDIR?"},
         "TransferFile: the analyzer did not change to the folder 'C:\\data'; nothing "
         "transferred."},
        {"folder creation",
         "VisaWriteAndWaitTillDone",
         1,
         {"wait MMEM:CDIR 'C:\\data' 2000", "query MMEM:CDIR?", "wait MMEM:MDIR 'C:\\data' 2000"},
         "TransferFile: the analyzer did not create the folder 'C:\\data'; nothing "
         "transferred."},
    };
    WriteFile(root_ / "dut" / "a.csv", "abc");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        runtime->ClearCalls();
        for (int i = 0; i < c.okCallsBefore; ++i)
            runtime->QueueStatus(c.failing, 0);
        runtime->QueueStatus(c.failing, -1);
        EXPECT_EQ(FailureOf([&] { block->TransferFile("", "a.csv", "C:\\data", ""); }), c.failure);
        EXPECT_EQ(Transfer(), c.sent);
    }
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer::Testing
