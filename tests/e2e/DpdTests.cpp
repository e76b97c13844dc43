// The bundled demo's DPD characterisation against analyzer-sim with the
// runtime's generator stand-in: at every frequency of the sweep, DPD updates
// bring ACLR and EVM from an amplifier near compression into the range of a
// linearised one, and the analyzer's error queue stays empty.
#include "tests/e2e/RunnerHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace E2E
{
namespace
{

// Values of one result name in logging order, as results.csv holds them.
std::vector<double> CsvValues(const Rows& csv, const std::string& name)
{
    std::size_t nameColumn = 0;
    std::size_t valueColumn = 0;
    for (std::size_t i = 0; i < csv.front().size(); ++i)
    {
        if (csv.front()[i] == "name")
            nameColumn = i;
        if (csv.front()[i] == "value")
            valueColumn = i;
    }
    std::vector<double> values;
    for (std::size_t i = 1; i < csv.size(); ++i)
        if (csv[i].at(nameColumn) == name)
            values.push_back(std::stod(csv[i].at(valueColumn)));
    return values;
}

std::vector<double> DatabaseValues(const ResultsDatabase& db, const std::string& name)
{
    std::vector<double> values;
    for (const auto& row :
         db.Query("SELECT number FROM results WHERE name = '" + name + "' ORDER BY id"))
        values.push_back(std::stod(row.at(0)));
    return values;
}

TEST(DpdTest, UpdatesImproveAclrAndEvmAndCyclesWithoutUpdateKeepThem)
{
    Workspace workspace;
    const auto run = RunToEnd(workspace, std::filesystem::path(VARNOCK_EXAMPLES_DIR) / "demo.yaml");
    ASSERT_EQ(run.status, 0) << run.OutText() << run.ErrText();
    const auto folder = run.RunFolder();
    const Rows csv = ReadCsv(folder / "results.csv");
    const ResultsDatabase db(workspace.Results() / "varnock.sqlite");

    // Per frequency: before the updates, after them (the sweep's three
    // frequencies, each from a fresh amplifier application, so every first
    // value is the bare amplifier's); the ranges are what an amplifier near
    // compression and its linearised self show.
    struct Range
    {
        const char* name;
        double bareLow, bareHigh, linearisedLow, linearisedHigh;
    };
    for (const Range& r :
         {Range{"ACLR1_Low", -36, -28, -55, -45}, Range{"ACLR1_Up", -36, -28, -55, -45},
          Range{"ACLR2_Low", -38, -28, -60, -45}, Range{"ACLR2_Up", -38, -28, -60, -45},
          Range{"EVM", 2, 6, 0, 1.5}})
    {
        SCOPED_TRACE(r.name);
        const std::vector<double> values = CsvValues(csv, r.name);
        ASSERT_EQ(values.size(), 6u);
        EXPECT_EQ(DatabaseValues(db, r.name), values);
        for (std::size_t i : {0u, 2u, 4u})
        {
            EXPECT_GE(values[i], r.bareLow) << i;
            EXPECT_LE(values[i], r.bareHigh) << i;
        }
        for (std::size_t i : {1u, 3u, 5u})
        {
            EXPECT_GE(values[i], r.linearisedLow) << i;
            EXPECT_LE(values[i], r.linearisedHigh) << i;
        }
    }

    // Every cycle (five per frequency and one by hand) logs its timings; the variants answer 0 s
    // themselves.
    EXPECT_EQ(db.Query("SELECT count(*) FROM results WHERE name = 'DPD Loop'"), (Rows{{"16"}}));
    EXPECT_EQ(db.Query("SELECT count(*) FROM results WHERE name = 'Exec Q27'"), (Rows{{"16"}}));
    EXPECT_EQ(db.Query("SELECT DISTINCT reply FROM steps WHERE function = "
                       "'ExecuteQ27WithUpdate'"),
              (Rows{{"{\"LapsedTime\": \"0\"}"}}));
    EXPECT_EQ(db.Query("SELECT count(*) FROM steps WHERE function = 'ExecuteQ27WithUpdate'"),
              (Rows{{"9"}}));

    // Harmonics fall with their order; the spectrum ACLR has the six LTE values.
    const std::vector<double> second = CsvValues(csv, "Harm. 2");
    const std::vector<double> third = CsvValues(csv, "Harm. 3");
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_LT(third[0], second[0]);
    for (const char* name : {"E-UTRA ACLR_Low", "E-UTRA ACLR_Up", "UTRA ACLR1_Low", "UTRA ACLR1_Up",
                             "UTRA ACLR2_Low", "UTRA ACLR2_Up"})
        EXPECT_EQ(CsvValues(csv, name).size(), 1u) << name;

    // The analyzer's error queue is empty after the DPD part and at the end.
    EXPECT_EQ(db.Query("SELECT DISTINCT reply FROM steps WHERE function = 'CheckErrors'"),
              (Rows{{"{\"ReplyMessage\": \"0,\\\"No error\\\"\\n\"}"}}));
    EXPECT_EQ(run.OutText().find("Q27 is not able"), std::string::npos) << run.OutText();
}

} // namespace
} // namespace E2E
