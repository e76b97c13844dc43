// Firmware versions in identity answers and the verdicts on them.
#include "blocks/b_devicetmanalyzer/text/FirmwareVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace TM_B_DeviceTMAnalyzer
{
namespace
{

struct ExtractCase
{
    const char* identity;
    const char* version;
};

class ExtractFirmware : public ::testing::TestWithParam<ExtractCase>
{
};

TEST_P(ExtractFirmware, FindsTheVersion)
{
    EXPECT_EQ(FindFirmwareVersion(GetParam().identity).version, GetParam().version)
        << GetParam().identity;
}

INSTANTIATE_TEST_SUITE_P(
    IdentityTexts, ExtractFirmware,
    ::testing::Values(ExtractCase{"Hallo42.03.14Tschuess", "42.03.14"},
                      ExtractCase{"Hallo42.03.14Tschu4.ess", "42.03.14"},
                      ExtractCase{"H234.allo42.03.14Tschu4.ess", "42.03.14"},
                      ExtractCase{"H234allo", "234"}, ExtractCase{"H234al567lo", "567"},
                      ExtractCase{"H2.34al567lo", "2.34"}, ExtractCase{"H2.34al5.67lo", "2.34"},
                      ExtractCase{"ABC_34.54.23-42.43.24 VGR \n", "42.43.24"},
                      ExtractCase{"ABC_34.54.23 VGR \n", "34.54.23"},
                      // A real identity: the version follows the last comma.
                      ExtractCase{"Tollmark,ZR9-26,101234/026,2.30.03\n", "2.30.03"},
                      // Blanks join numbers into a dotted version.
                      ExtractCase{"ZR4,1 40 07", "1.40.07"},
                      // A trailing dot does not belong to the version.
                      ExtractCase{"FW 3.", "3"}, ExtractCase{"Default reply", ""},
                      ExtractCase{"", ""}));

TEST(ExtractFirmware, TailIsTheTextAfterTheLastComma)
{
    const FirmwareVersionText found = FindFirmwareVersion("Tollmark,ZR9,no version here");
    EXPECT_EQ(found.version, "");
    EXPECT_EQ(found.tail, "no version here");
    EXPECT_EQ(FindFirmwareVersion("Default reply").tail, "Default reply");
}

struct JudgeCase
{
    const char* family;
    const char* version;
    FirmwareVerdict verdict;
};

class JudgeFirmware : public ::testing::TestWithParam<JudgeCase>
{
};

TEST_P(JudgeFirmware, GivesTheVerdict)
{
    EXPECT_EQ(JudgeFirmwareVersion(GetParam().family, GetParam().version), GetParam().verdict)
        << GetParam().family << " " << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, JudgeFirmware,
    ::testing::Values(JudgeCase{"ZR9", "2.22", FirmwareVerdict::Listed},
                      JudgeCase{"ZR9", "2.10", FirmwareVerdict::TooOld},
                      JudgeCase{"ZR9", "2.40", FirmwareVerdict::Newer},
                      JudgeCase{"ZR9", "2.25", FirmwareVerdict::Unlisted},
                      JudgeCase{"ZR9", "2.21", FirmwareVerdict::Listed},
                      JudgeCase{"ZR9", "2.30.03", FirmwareVerdict::Listed},
                      JudgeCase{"ZR9", "2.30.3", FirmwareVerdict::Listed}, // "03" counts as 3
                      JudgeCase{"ZR9", "2.30.04", FirmwareVerdict::Newer},
                      JudgeCase{"ZR9", "3.0", FirmwareVerdict::Newer},
                      JudgeCase{"ZR9", "1.99", FirmwareVerdict::TooOld},
                      // Longer than the entry "2.30": compared over the entry's components only.
                      JudgeCase{"ZR9", "2.30.1", FirmwareVerdict::Listed},
                      JudgeCase{"ZR9", "2.22.7", FirmwareVerdict::Listed},
                      JudgeCase{"ZR4", "1.40", FirmwareVerdict::Listed},
                      JudgeCase{"ZR4", "1.31", FirmwareVerdict::Listed},
                      JudgeCase{"ZR4", "1.40.08", FirmwareVerdict::Unlisted},
                      JudgeCase{"ZR4", "1.30.99", FirmwareVerdict::TooOld},
                      JudgeCase{"ZR4", "1.40.20", FirmwareVerdict::Newer},
                      JudgeCase{"ZR4", "1.35", FirmwareVerdict::Unlisted},
                      JudgeCase{"ZR6", "1.0", FirmwareVerdict::UnknownFamily},
                      JudgeCase{"unknown device", "2.22", FirmwareVerdict::UnknownFamily},
                      JudgeCase{"zr9", "2.22", FirmwareVerdict::UnknownFamily}));

TEST(ReleasedFirmware, TablesRunOldestFirst)
{
    const auto zr9 = ReleasedFirmwareVersions("ZR9");
    ASSERT_EQ(zr9.size(), 4u);
    EXPECT_EQ(zr9.front(), "2.21");
    EXPECT_EQ(zr9.back(), "2.30.03");
    EXPECT_TRUE(ReleasedFirmwareVersions("ZR6").empty());
}

} // namespace
} // namespace TM_B_DeviceTMAnalyzer
