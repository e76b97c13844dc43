#include "runtime/touchstone/TouchstoneFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using Tollmark::Varnock::Runtime::PortsFromFileName;
using Tollmark::Varnock::Runtime::TouchstoneError;
using Tollmark::Varnock::Runtime::TouchstoneFile;

namespace
{

TouchstoneFile Parse2Port(const std::string& text)
{
    return TouchstoneFile::Parse(text, 2, "test.s2p");
}

// |S21| = 0.5 (−6.0206 dB) at 45°, given in each format and unit.
struct FormatCase
{
    const char* name;
    const char* text;
};

const FormatCase kFormats[] = {
    {"MA GHz", "# GHz S MA R 50\n1 0.1 0 0.5 45 0.5 45 0.1 0\n"},
    {"DB MHz", "# MHz S DB R 50\n1000 -20 0 -6.020599913 45 -6.020599913 45 -20 0\n"},
    {"RI kHz", "# kHz S RI R 50\n1000000 0.1 0 0.35355339059 0.35355339059 "
               "0.35355339059 0.35355339059 0.1 0\n"},
    {"RI Hz, fields reordered", "# RI R 50 S Hz\n1e9 0.1 0 0.35355339059 0.35355339059 "
                                "0.35355339059 0.35355339059 0.1 0\n"},
    {"defaults GHz S MA", "#\n1 0.1 0 0.5 45 0.5 45 0.1 0\n"},
    {"comments and blanks", "! a cable\n   # GHz S MA R 50 ! options\n"
                            "  1 0.1 0 ! S11\n 0.5 45 0.5 45 0.1 0\n"},
    {"version 2.0, 21_12", "[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n"
                           "[Two-Port Data Order] 21_12\n[Number of Frequencies] 1\n"
                           "[Network Data]\n1 0.1 0 0.5 45 0.5 45 0.1 0\n[End]\n"},
    {"version 2.0: information and noise skipped, reference on its own line",
     "[Version] 2.0\n# GHz S MA\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n"
     "[Begin Information]\n[Number of Ports] 7\nany words 1 2\n[End Information]\n"
     "[Reference]\n50 50\n[Network Data]\n1 0.1 0 0.5 45 0.5 45 0.1 0\n"
     "[Noise Data]\n1 2 3 4 5\n[End]\n"},
};

TEST(TouchstoneFile, EveryFormatAndUnitGivesTheSameS21)
{
    for (const auto& c : kFormats)
    {
        SCOPED_TRACE(c.name);
        const auto file = Parse2Port(c.text);
        EXPECT_NEAR(file.MagnitudeDb(2, 1, 1e9), -6.0206, 1e-4);
        EXPECT_NEAR(file.PhaseDeg(2, 1, 1e9), 45.0, 1e-6);
        EXPECT_NEAR(std::abs(file.Value("S11", 1e9)), 0.1, 1e-9);
    }
}

TEST(TouchstoneFile, TwoPortOrderPutsS21Second)
{
    // Version 1 2-port order: S11 S21 S12 S22.
    const auto v1 = Parse2Port("# Hz S RI\n1 11 0 21 0 12 0 22 0\n");
    EXPECT_DOUBLE_EQ(v1.Value(2, 1, 1).real(), 21);
    EXPECT_DOUBLE_EQ(v1.Value(1, 2, 1).real(), 12);
    // Version 2 with 12_21: S11 S12 S21 S22.
    const auto v2 = TouchstoneFile::Parse("[Version] 2.0\n# Hz S RI\n[Number of Ports] 2\n"
                                          "[Two-Port Data Order] 12_21\n[Network Data]\n"
                                          "1 11 0 12 0\n21 0 22 0\n[End]\n",
                                          0, "t.ts");
    EXPECT_DOUBLE_EQ(v2.Value(2, 1, 1).real(), 21);
    EXPECT_DOUBLE_EQ(v2.Value(1, 2, 1).real(), 12);
}

TEST(TouchstoneFile, ThreePortRowsAndLowerMatrix)
{
    const auto v1 = TouchstoneFile::Parse("# Hz S RI\n1 11 0 12 0 13 0\n21 0 22 0 23 0\n"
                                          "31 0 32 0 33 0\n",
                                          3, "t.s3p");
    EXPECT_DOUBLE_EQ(v1.Value("S32", 1).real(), 32);
    const auto lower = TouchstoneFile::Parse("[Version] 2.0\n# Hz S RI\n[Number of Ports] 3\n"
                                             "[Matrix Format] Lower\n[Network Data]\n"
                                             "1 11 0\n21 0 22 0\n31 0 32 0 33 0\n[End]\n",
                                             0, "t.ts");
    EXPECT_DOUBLE_EQ(lower.Value(1, 3, 1).real(), 31);
    EXPECT_DOUBLE_EQ(lower.Value(3, 1, 1).real(), 31);
}

TEST(TouchstoneFile, InterpolatesMagnitudeAndPhaseBetweenPoints)
{
    // |S21| 1.0 at 1 GHz and 0.5 at 2 GHz, phase 170° to −170° (20° the short way).
    const auto file = Parse2Port("# GHz S MA\n1 0 0 1.0 170 0 0 0 0\n2 0 0 0.5 -170 0 0 0 0\n");
    const auto mid = file.Value(2, 1, 1.5e9);
    EXPECT_NEAR(std::abs(mid), 0.75, 1e-12);
    EXPECT_NEAR(std::abs(file.PhaseDeg(2, 1, 1.5e9)), 180.0, 1e-9);
    EXPECT_NEAR(std::abs(file.Value(2, 1, 2e9)), 0.5, 1e-12);
}

TEST(TouchstoneFile, NoiseBlockAfterTwoPortDataIsNotNetworkData)
{
    const auto file = Parse2Port("# GHz S MA\n1 0 0 1 0 0 0 0 0\n2 0 0 1 0 0 0 0 0\n"
                                 "1 2.5 0.5 30 0.3\n1.5 2.6 0.5 35 0.3\n");
    EXPECT_EQ(file.FrequenciesHz().size(), 2u);
}

TEST(TouchstoneFile, VersionOneZIsDenormalised)
{
    const auto file = TouchstoneFile::Parse("# Hz Z RI R 75\n1 2 0\n", 1, "t.s1p");
    EXPECT_DOUBLE_EQ(file.Value(1, 1, 1).real(), 150);
}

struct BadCase
{
    const char* name;
    const char* text;
    int ports;
    const char* message;
};

const BadCase kBadFiles[] = {
    {"decreasing frequency, 1 port", "# Hz S RI\n1 0 0\n3 0 0\n2 0 0\n", 1,
     "line 4: frequencies must increase"},
    {"repeated frequency", "# Hz S RI\n1 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n", 2,
     "line 3: frequencies must increase"},
    {"incomplete point", "# Hz S RI\n1 0 0 0 0\n", 2, "line 2: incomplete data point"},
    {"not a number", "# Hz S RI\n1 x 0\n", 1, "line 2: not a number: \"x\""},
    {"unknown option", "# Hz S XY\n1 0 0\n", 1, "unknown field \"XY\""},
    {"no port count", "# Hz S RI\n1 0 0\n", 0, "needs a name ending in .sNp"},
    {"no data", "# Hz S RI\n", 1, "no network data"},
    {"v2 without end", "[Version] 2.0\n[Number of Ports] 1\n[Network Data]\n1 0 0\n", 0,
     "no [End]"},
    {"v2 2-port without order",
     "[Version] 2.0\n[Number of Ports] 2\n[Network Data]\n"
     "1 0 0 0 0 0 0 0 0\n[End]\n",
     0, "needs [Two-Port Data Order]"},
    {"v2 count disagrees",
     "[Version] 2.0\n[Number of Ports] 1\n[Number of Frequencies] 2\n"
     "[Network Data]\n1 0 0\n[End]\n",
     0, "says 2 but the data has 1"},
    {"reference line without values",
     "[Version] 2.0\n[Number of Ports] 1\n[Reference]\n,\n[Network Data]\n1 0 0\n[End]\n", 0,
     "line 4: [Reference] needs a positive resistance"},
    {"port count above the limit", "[Version] 2.0\n[Number of Ports] 100000\n", 0,
     "line 2: [Number of Ports] 100000 is more than the limit of 1000"},
    {"port count beyond int", "[Version] 2.0\n[Number of Ports] 3000000000\n", 0,
     "line 2: [Number of Ports] 3000000000 is more than the limit of 1000"},
    {"frequency count beyond long",
     "[Version] 2.0\n[Number of Ports] 1\n[Number of Frequencies] 1e30\n", 0,
     "line 3: [Number of Frequencies] 1e30 is more than the limit of 100000000"},
    {"fractional port count", "[Version] 2.0\n[Number of Ports] 1.5\n", 0,
     "line 2: [Number of Ports] needs a positive whole number, not \"1.5\""},
    {"port count of the name above the limit", "# Hz S RI\n1 0 0\n", 100000,
     "the name says 100000 ports, more than the limit of 1000"},
    {"frequency beyond double", "# GHz S RI\n1e300 0 0\n", 1, "line 2: frequency out of range"},
};

TEST(TouchstoneFile, RefusesBadFilesWithTheirLine)
{
    for (const auto& c : kBadFiles)
    {
        SCOPED_TRACE(c.name);
        try
        {
            TouchstoneFile::Parse(c.text, c.ports, "bad.sNp");
            ADD_FAILURE() << "parsed";
        }
        catch (const TouchstoneError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("bad.sNp", 0), 0u) << e.what();
        }
    }
}

TEST(TouchstoneFile, LookUpsOutsideTheDataAreClearErrors)
{
    const auto file = Parse2Port("# MHz S DB\n100 0 0 -1 0 0 0 0 0\n200 0 0 -2 0 0 0 0 0\n");
    EXPECT_NEAR(file.MagnitudeDb(2, 1, 150e6),
                20 * std::log10((std::pow(10, -0.05) + std::pow(10, -0.1)) / 2), 1e-12);
    EXPECT_THROW(file.Value(2, 1, 99e6), TouchstoneError);
    EXPECT_THROW(file.Value(2, 1, 201e6), TouchstoneError);
    EXPECT_THROW(file.Value(3, 1, 150e6), TouchstoneError);
    EXPECT_THROW(file.Value("Y21", 150e6), TouchstoneError);
    for (const char* name : {"S1,99999999999", "S1e30,1", "S1.5,1"})
        EXPECT_THROW(file.Value(name, 150e6), TouchstoneError) << name;
    try
    {
        file.Value(2, 1, 50e6);
    }
    catch (const TouchstoneError& e)
    {
        EXPECT_STREQ(e.what(),
                     "test.s2p: frequency 5e+07 Hz is outside the data (1e+08 Hz to 2e+08 Hz)");
    }
}

TEST(TouchstoneFile, LoadsFromDiskAndTakesPortsFromTheName)
{
    EXPECT_EQ(PortsFromFileName("a/coupler.S2P"), 2);
    EXPECT_EQ(PortsFromFileName("x.s12p"), 12);
    EXPECT_EQ(PortsFromFileName("x.ts"), 0);
    const auto path = std::filesystem::temp_directory_path() / "varnock-touchstone-test.s1p";
    std::ofstream(path) << "# GHz S DB\n1 -3 0\n2 -4 0\n";
    EXPECT_NEAR(TouchstoneFile::Load(path).MagnitudeDb(1, 1, 1.5e9),
                20 * std::log10((std::pow(10, -0.15) + std::pow(10, -0.2)) / 2), 1e-12);
    std::filesystem::remove(path);
    EXPECT_THROW(TouchstoneFile::Load(path), TouchstoneError);
}

} // namespace
