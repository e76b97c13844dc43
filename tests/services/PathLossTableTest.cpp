// The RF path table: the transmission it answers for each kind of path, and its refusals.

#include "runtime/services/PathLossTable.h"

#include <gtest/gtest.h>

#include <fstream>

using Tollmark::Varnock::Runtime::PathLossError;
using Tollmark::Varnock::Runtime::PathLossTable;

namespace
{

std::filesystem::path WriteFile(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("varnock-path-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << text;
    return path;
}

TEST(PathLossTable, AnswersTransmissionNegativeForEachKindOfPath)
{
    PathLossTable table;
    table.AddFixed("DUT_OUT", 3.5);
    const auto csv = WriteFile("cable.csv", "frequency MHz,loss dB\n1000,1.0\n2000;3.0\n");
    table.AddTable("CABLE", csv);
    const auto s2p = WriteFile("coupler.s2p", "# MHz S DB\n1000 0 0 -20 0 -20 0 0 0\n"
                                              "3000 0 0 -22 0 -22 0 0 0\n");
    table.AddTouchstone("COUPLER", s2p, "S21");

    EXPECT_DOUBLE_EQ(table.Transmission("DUT_OUT", 1.95e9), -3.5);
    EXPECT_DOUBLE_EQ(table.Transmission("CABLE", 1.5e9), -2.0);
    EXPECT_DOUBLE_EQ(table.Transmission("CABLE", 2.0e9), -3.0);
    EXPECT_NEAR(table.Transmission("COUPLER", 1.0e9), -20.0, 1e-9);
    std::filesystem::remove(csv);
    std::filesystem::remove(s2p);
}

TEST(PathLossTable, RefusesUnknownPathsOutOfRangeAndBadFiles)
{
    PathLossTable table;
    const auto csv = WriteFile("short.csv", "1000,1\n2000,2\n");
    table.AddTable("CABLE", csv);
    EXPECT_THROW(table.Transmission("NOPE", 1e9), PathLossError);
    EXPECT_THROW(table.Transmission("CABLE", 2.5e9), PathLossError);

    const auto bad = WriteFile("bad.csv", "1000,1\n900,2\n");
    try
    {
        table.AddTable("BAD", bad);
        ADD_FAILURE();
    }
    catch (const PathLossError& e)
    {
        EXPECT_NE(std::string(e.what()).find("line 2: frequencies must increase"),
                  std::string::npos);
    }
    EXPECT_THROW(table.AddTable("MISSING", "/nonexistent/x.csv"), PathLossError);
    const auto s2p = WriteFile("c.s2p", "# MHz S DB\n1000 0 0 -20 0 -20 0 0 0\n");
    EXPECT_THROW(table.AddTouchstone("C", s2p, "S31"), PathLossError);
    for (const auto& f : {csv, bad, s2p})
        std::filesystem::remove(f);
}

} // namespace
