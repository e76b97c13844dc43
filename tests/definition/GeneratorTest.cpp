// bdfgen on documents it must refuse: a clear message with the line, exit 1.
#include "tests/support/processes/ChildLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{

using Tollmark::Varnock::Testing::ChildLines;
using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

struct GeneratorRun
{
    int status;
    std::string output;
    bool exists;
};

GeneratorRun Generate(const std::string& document)
{
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("bdfgen-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    const auto path = dir / "doc.xml";
    std::ofstream(path) << document;
    ChildLines lines;
    const auto bdfgen = ChildProcess::Start(
        {BDFGEN_PATH, path.string(), "--out-dir", (dir / "out").string()}, {}, lines.Collect());
    GeneratorRun run{};
    run.status = bdfgen->Wait();
    run.output = lines.Text(ChildLines::Stream::Output) + lines.Text(ChildLines::Stream::Error);
    run.exists = std::filesystem::exists(dir / "out" / "B_TinyDefinition.h");
    std::filesystem::remove_all(dir);
    return run;
}

std::string Tiny(const std::string& functions)
{
    return "<Block id=\"B_Tiny\">\n<Ports><InPort id=\"In\"/><OutPort id=\"Out\"/></Ports>\n"
           "<ProvidedFunctions>\n" +
           functions + "</ProvidedFunctions>\n</Block>\n";
}

TEST(Bdfgen, WritesTheClassForAValidDocument)
{
    const GeneratorRun run =
        Generate(Tiny("<Function id=\"Go\">\n<Reply id=\"R\" type=\"int\"/>\n"
                      "<Parameter id=\"P\" type=\"char[SHORTNAMELENGTH]\" value=\"x\"/>\n"
                      "</Function>\n"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.exists);
}

TEST(Bdfgen, RefusesDocumentsItCannotTurnIntoCode)
{
    const struct
    {
        std::string document;
        std::string message;
    } cases[] = {
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"P\" type=\"float\"/>\n</Function>\n"),
         ":5: P: unknown field type 'float'"},
        {Tiny("<Function id=\"Go\"/>\n<Function id=\"Go\"/>\n"),
         ":5: function Go is declared twice"},
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"A\" type=\"int\"/>\n<Parameter id=\"A\" "
              "type=\"int\"/>\n</Function>\n"),
         ":6: A is declared twice"},
        {Tiny("<Function id=\"2Go\"/>\n"), "C++ identifier, not '2Go'"},
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"T\" type=\"char[...]\"/>\n</Function>\n"),
         "allowed for replies only"},
        {Tiny("<Function id=\"Go\">\n<Reply id=\"A\" type=\"char[...]\"/>\n<Reply id=\"B\" "
              "type=\"int\"/>\n</Function>\n"),
         "must be the only reply"},
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"T\" type=\"char[SHORTNAMELENGTH]\" "
              "value=\"123456789012345678901234567890\"/>\n</Function>\n"),
         ":5: the default of T does not fit its 30-byte field"},
        {Tiny(""), "the block provides no function"},
        {"<Block id=\"B_Tiny\"><Unclosed></Block>", "not a well-formed document"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const GeneratorRun run = Generate(c.document);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(run.exists);
    }
}

TEST(Bdfgen, HelpDescribesTheCommandLine)
{
    ChildLines lines;
    ChildProcess::Start({BDFGEN_PATH, "--help"}, {}, lines.Collect())->Wait();
    const std::string output = lines.Text(ChildLines::Stream::Output);
    EXPECT_NE(output.find("--out-dir"), std::string::npos) << output;
}

} // namespace
