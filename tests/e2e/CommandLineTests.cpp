// What the programs tell on their command lines: --version on all three, a
// --repeat that runs nothing refused, the channel folder's variable in --help,
// and control bytes of files and databases shown escaped in every line.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>

namespace E2E
{
namespace
{

using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

TEST(CommandLine, EveryProgramTellsItsRelease)
{
    for (const char* program : {"varnock-run", "VarnockBlockSurrogate", "analyzer-sim"})
    {
        SCOPED_TRACE(program);
        std::mutex mutex;
        std::vector<std::string> lines;
        auto child =
            ChildProcess::Start({std::string(VARNOCK_BIN_DIR) + "/" + program, "--version"}, {},
                                [&](ChildProcess::Stream, const std::string& line)
                                {
                                    std::lock_guard lock(mutex);
                                    lines.push_back(line);
                                });
        EXPECT_EQ(child->WaitFor(kRunLimit), 0);
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front().rfind(std::string(program) + " ", 0), 0u) << lines.front();
        EXPECT_NE(lines.front().find_first_of("0123456789"), std::string::npos) << lines.front();
    }
}

TEST(CommandLine, ARepeatOfZeroIsRefusedAndHelpNamesTheChannelFolder)
{
    Workspace workspace;
    const auto procedure =
        workspace.Write("p.yaml", "blocks:\n  - { name: A, emulation: true }\nsteps: [ A.Init ]\n");
    const auto zero = RunToEnd(workspace, procedure, {"--repeat", "0"});
    EXPECT_EQ(zero.status, 2);
    EXPECT_EQ(zero.err,
              std::vector<std::string>{
                  "varnock-run: --repeat 0: the step list runs at least once; give N >= 1"});
    EXPECT_FALSE(std::filesystem::exists(workspace.Results()));

    const auto help = RunCommand({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.OutText().find("VARNOCK_CHANNEL_DIR"), std::string::npos) << help.OutText();
    EXPECT_NE(help.OutText().find("describe"), std::string::npos) << help.OutText();
}

// What a procedure, a command line or a database holds reaches the terminal
// with its control bytes escaped as the run's console shows them, so that no
// file can clear or rewrite the screen.
TEST(CommandLine, PrintedLinesShowControlBytesEscaped)
{
    Workspace workspace;
    const std::string hostile = "\x1b[2J\x1b]0;owned\x07\r";
    const std::string good = "blocks:\n  - { name: Analyzer, emulation: true }\n"
                             "paths:\n  P: { loss: 3.5 }\nsteps:\n  - Analyzer.Init\n"
                             "  - Analyzer.SetOutputLoss: { OutputPath: P, Frequency: 1000 }\n";
    const auto checked = workspace.Write("a" + hostile + ".yaml", good);
    const auto refused = workspace.Write("bad.yaml", good + "  - Analyzer.Clo" + hostile + "\n");
    const auto ran = RunToEnd(workspace, workspace.Write("run.yaml", good));
    ASSERT_EQ(ran.status, 0) << ran.ErrText();
    const auto database = (workspace.Results() / "varnock.sqlite").string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE runs SET procedure = 'P' || char(27) || '[2J' || "
                                "char(13), verdict = char(27) || ']0;x' || char(7); "
                                "UPDATE steps SET message = char(27) || '[1A', parameters = "
                                "char(27) || '[2J'";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const struct
    {
        std::vector<std::string> arguments;
        const char* expected; // a text the output must hold, escaped
    } commands[] = {
        {{checked.string(), "--check"}, "step(s), all parameters valid"},
        {{refused.string(), "--check"}, "no function \"Clo\\x1b[2J"},
        {{"describe", "B_" + hostile}, "\\x1b[2J"},
        {{"results", "--db", database}, "P\\x1b[2J "}, // a cell's own line end goes
        {{"results", "--db", database, "--run", "1"}, "\\x1b[1A"},
        {{"results", "--db", database, "--csv"}, "P\\x1b[2J\\r"},
        {{"results", "--db", database, "--json"}, "\"parameters\": \"\\u001b[2J\""},
        {{"compare", "--db", database, "1", "1"}, "\\x1b]0;x\\x07"},
    };
    for (const auto& command : commands)
    {
        const auto run = RunCommand(command.arguments);
        const auto text = run.OutText() + run.ErrText();
        SCOPED_TRACE(command.arguments.front() + " " + command.arguments.back());
        for (const char c : text)
            EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') ||
                         c == 0x7f)
                << "a raw control byte " << int(c) << " in:\n"
                << text;
        EXPECT_NE(text.find(command.expected), std::string::npos) << text;
    }
}

} // namespace
} // namespace E2E
