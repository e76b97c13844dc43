// bdfgen on documents it must refuse: a clear message with the line, exit 1.
#include "tests/support/processes/ChildLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    std::string header; // the generated class header, when there is one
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
    if (run.exists)
    {
        std::ifstream header(dir / "out" / "B_TinyDefinition.h");
        run.header.assign(std::istreambuf_iterator<char>(header), {});
    }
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

TEST(Bdfgen, CarriesTheLimitsAndUnitsOfTheDocumentIntoTheRecords)
{
    const GeneratorRun run = Generate(
        Tiny("<Function id=\"Go\">\n"
             "<Parameter id=\"Delay\" type=\"int\" unit=\"msec\" min=\"-05\" max=\"010\"/>\n"
             "<Parameter id=\"Factor\" type=\"double\" min=\"1\" max=\"2.5e3\"/>\n"
             "<Parameter id=\"Path\" type=\"char[SHORTNAMELENGTH]\" unit=\"&quot;q&quot;\"/>\n"
             "<Parameter id=\"On\" type=\"bool\"/>\n"
             "</Function>\n"));
    ASSERT_EQ(run.status, 0) << run.output;
    // Literals of the field's type: no octal int, no int literal for a double.
    for (const char* member : {
             "static constexpr int kDelayMin = -5;",
             "static constexpr int kDelayMax = 10;",
             "static constexpr const char* kDelayUnit = \"msec\";",
             "static constexpr double kFactorMin = 1.0;",
             "static constexpr double kFactorMax = 2.5e3;",
             "static constexpr const char* kPathUnit = \"\\\"q\\\"\";",
         })
        EXPECT_NE(run.header.find(member), std::string::npos) << member << "\n" << run.header;
    EXPECT_EQ(run.header.find("kOn"), std::string::npos) << "a field without limits gets none";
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
        {Tiny(
             "<Function id=\"Go\">\n<Parameter id=\"N\" type=\"int\" min=\"ten\"/>\n</Function>\n"),
         ":5: N: the min 'ten' is not a number of type int"},
        {Tiny(
             "<Function id=\"Go\">\n<Parameter id=\"N\" type=\"int\" max=\"1.5\"/>\n</Function>\n"),
         ":5: N: the max '1.5' is not a number of type int"},
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"N\" type=\"int\" "
              "max=\"4294967296\"/>\n</Function>\n"),
         ":5: N: the max '4294967296' is not a number of type int"},
        {Tiny("<Function id=\"Go\">\n<Parameter id=\"X\" type=\"double\" "
              "min=\"inf\"/>\n</Function>\n"),
         ":5: X: the min 'inf' is not a number of type double"},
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
