// compare's matching, rounding, filters, summary and procedure warnings.
#include "runtime/results/Comparison.h"
#include "runtime/results/ResultPages.h"
#include "runtime/results/Verdict.h"

#include <gtest/gtest.h>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// The difference is B minus A, returned as text with the decimals of the more precise operand:
// 2.25 - 1.5 has two decimals and gives 0.75. An exponent counts too, so 1.5e-3 has four decimals
// and the step to 2e-3 is 0.0005. Equal numbers give a bare 0. Texts that are not numbers give
// only "same" or "differs", while nan against a number gives NaN.
TEST(ComparisonTest, DifferencesAreRoundedToTheOperandsDecimals)
{
    const struct
    {
        const char *a, *b, *difference;
    } cases[] = {
        {"-3.5000", "-3.5337", "-0.0337"}, // printed -0.03369999999999995 before
        {"0.1", "0.3", "0.2"},
        {"12", "15", "3"},
        {"1.5", "2.25", "0.75"},  // the more decimals of the two
        {"-3.5", "-3.5000", "0"}, // equal numbers in other spellings
        {"1.004", "1.0041", "0.0001"},
        {"1.5e-3", "2e-3", "0.0005"}, // an exponent moves the decimals
        {"2e3", "2.5e3", "500"},
        {" 7 ", "8", "1"}, // blanks around a number
        {"0,\"No error\"", "0,\"No error\"", "same"},
        {"Init Okay", "Init failed", "differs"},
        {"nan", "1", "NaN"},
        {"nan", "NaN", "same"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundedDifference(c.a, c.b), c.difference) << c.a << " -> " << c.b;
}

// Steps built here differ only in id, index, test step id and label. Loop, repetition and function
// are fixed, so it is the test step id that keeps their rows apart in the tests below.
ArchivedStep Step(std::int64_t id, std::int64_t testStepId, const std::string& label = "")
{
    ArchivedStep step;
    step.id = id;
    step.index = id;
    step.testStepId = testStepId;
    step.loopNumber = 1;
    step.repetition = 1;
    step.loopValues = "Frequency=1920";
    step.block = "Analyzer";
    step.function = "ReadPxdB";
    step.description = "Analyzer.ReadPxdB (Frequency=1920)";
    step.label = label;
    return step;
}

// stepId has to be the id of a Step in the same run, and testStepId that step's own: the pairs
// used below are 1 with 7 and 2 with 11. The number is parsed from the value text, so the two
// cannot disagree.
ArchivedResult Result(std::int64_t stepId, std::int64_t testStepId, const std::string& name,
                      const std::string& value, const std::string& verdict,
                      const std::string& kind = "result")
{
    ArchivedResult r;
    r.stepId = stepId;
    r.testStepId = testStepId;
    r.loopNumber = 1;
    r.repetition = 1;
    r.loopValues = "Frequency=1920";
    r.block = "Analyzer";
    r.resultTag = "ReadPxdB#" + std::to_string(testStepId);
    r.kind = kind;
    r.name = name;
    r.unit = kind == "timing" ? "ms" : "dBc";
    r.value = value;
    r.number = ParseNumber(value);
    r.verdict = verdict;
    return r;
}

// Two runs of one procedure: ACLR1 fails after a change, EVM mends, a DPD
// update logged twice in one step, a timing, and a result each run lacks.
struct TwoRuns
{
    // Both runs share these steps, so every difference between the rows comes from the results
    // alone.
    std::vector<ArchivedStep> steps{Step(1, 7), Step(2, 11, "after_dpd")};
    std::vector<ArchivedResult> a{
        Result(1, 7, "ACLR1_Low", "-30.7", "pass"),
        Result(2, 11, "ACLR1_Low", "-45.6", "pass"),
        Result(2, 11, "EVM", "3.5", "fail"),
        Result(2, 11, "DPD Gain", "1.00", ""),
        Result(2, 11, "DPD Gain", "1.20", ""),
        Result(2, 11, "Read Time", "12.1", "", "timing"),
        Result(2, 11, "Only A", "1", ""),
        Result(2, 11, "Status", "OK", "pass"),
    };
    // Set against the list above, this gives one pass to fail (-30.7 to -30.2), one fail to pass
    // (EVM), one pass to inconclusive with the same value (Status) and a second DPD Gain that
    // moves by 0.05 without any verdict. The expected lists and counts below depend on these
    // values, so a change here has to be carried through to them.
    std::vector<ArchivedResult> b{
        Result(1, 7, "ACLR1_Low", "-30.2", "fail"),
        Result(2, 11, "ACLR1_Low", "-45.6", "pass"),
        Result(2, 11, "EVM", "0.70", "pass"),
        Result(2, 11, "DPD Gain", "1.00", ""),
        Result(2, 11, "DPD Gain", "1.25", ""),
        Result(2, 11, "Read Time", "12.4", "", "timing"),
        Result(2, 11, "Only B", "1", "inconclusive"),
        Result(2, 11, "Status", "OK", "inconclusive"),
    };
    std::vector<ComparedRow> Rows() const { return CompareResults(steps, a, steps, b); }
};

// Packs a row into one string, name@step difference, so that a whole list can be compared at once.
// The occurrence is written from the second on: "DPD Gain#2@11 0.05".
std::vector<std::string> Names(const std::vector<ComparedRow>& rows)
{
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.name +
                        (row.occurrence > 1 ? "#" + std::to_string(row.occurrence) : "") + "@" +
                        std::to_string(row.testStepId) + " " + row.difference);
    return names;
}

TEST(ComparisonTest, RowsMatchByPlaceAndOccurrenceAndNameTheirStep)
{
    const auto rows = TwoRuns().Rows();
    // Rows come in the order of run A, followed by those that only B has. That is why Only B
    // stands last, although B logs it before Status. Rows without a partner show "-" as their
    // difference, and EVM keeps two decimals, 0.70 - 3.5 = -2.80.
    EXPECT_EQ(Names(rows),
              (std::vector<std::string>{"ACLR1_Low@7 0.5", "ACLR1_Low@11 0", "EVM@11 -2.80",
                                        "DPD Gain@11 0", "DPD Gain#2@11 0.05", "Read Time@11 0.3",
                                        "Only A@11 -", "Status@11 same", "Only B@11 -"}));
    EXPECT_EQ(rows[0].where, "Analyzer.ReadPxdB (Frequency=1920), test step 7, loop 1");
    // The step's label follows its number when there is one; test step 7 above has none.
    EXPECT_EQ(rows[1].where, "Analyzer.ReadPxdB (Frequency=1920), test step 11 after_dpd, loop 1");
    EXPECT_EQ(rows[4].where,
              "Analyzer.ReadPxdB (Frequency=1920), test step 11 after_dpd, loop 1, occurrence 2")
        << "a name logged twice in one step is two rows, told apart";
    EXPECT_EQ(rows[1].function, "ReadPxdB");
}

TEST(ComparisonTest, FiltersKeepTheRowsAskedForAndTheSummaryCountsVerdictChanges)
{
    const auto rows = TwoRuns().Rows();
    const struct
    {
        const char* what;
        // The members are, in order, the kind of result (empty for both kinds), only changed rows,
        // and only rows whose verdict changed. A changed row is one whose value or verdict
        // differs, so Status stays although its value is the same.
        ComparisonFilter filter;
        std::vector<std::string> kept;
        // The counts are about verdicts, not values. In the full set the four unchanged are
        // ACLR1_Low at step 11, both DPD Gain rows and Read Time, even though two of these values
        // moved. With 1 + 1 + 4 + 1 + 1 + 1 the counts add up to all nine rows.
        std::string summary; // of the rows of the kind asked for
    } cases[] = {
        {"everything",
         {},
         Names(rows),
         "1 pass→fail, 1 fail→pass, 4 unchanged, 1 other verdict change, 1 only in A, 1 only in B"},
        {"only changed: same values and verdicts go",
         {"", true, false},
         {"ACLR1_Low@7 0.5", "EVM@11 -2.80", "DPD Gain#2@11 0.05", "Read Time@11 0.3",
          "Only A@11 -", "Status@11 same", "Only B@11 -"},
         "1 pass→fail, 1 fail→pass, 4 unchanged, 1 other verdict change, 1 only in A, 1 only in B"},
        {"timings",
         {"timing", false, false},
         {"Read Time@11 0.3"},
         "0 pass→fail, 0 fail→pass, 1 unchanged"},
        {"results, changed",
         {"result", true, false},
         {"ACLR1_Low@7 0.5", "EVM@11 -2.80", "DPD Gain#2@11 0.05", "Only A@11 -", "Status@11 same",
          "Only B@11 -"},
         "1 pass→fail, 1 fail→pass, 3 unchanged, 1 other verdict change, 1 only in A, 1 only in B"},
        {"verdict changes: a row of one run counts when it has a verdict",
         {"", false, true},
         {"ACLR1_Low@7 0.5", "EVM@11 -2.80", "Status@11 same", "Only B@11 -"},
         "1 pass→fail, 1 fail→pass, 4 unchanged, 1 other verdict change, 1 only in A, 1 only in B"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Names(FilterRows(rows, c.filter)), c.kept) << c.what;
        // The summary is taken with the kind filter alone, so hiding unchanged rows does not alter
        // its counts.
        EXPECT_EQ(ComparisonSummary(FilterRows(rows, {c.filter.kind, false, false})), c.summary)
            << c.what;
    }
    // The first three counts are written even when they are 0; the others appear only when there
    // is something to count.
    EXPECT_EQ(ComparisonSummary({}), "0 pass→fail, 0 fail→pass, 0 unchanged");
}

TEST(ComparisonTest, RunsOfAnotherProcedureOrFileAreTold)
{
    // Both have the 64 characters of a SHA-256 in hexadecimal. The warnings show the first 12, so
    // the two must differ within those.
    const std::string one(64, 'a'), other = "0123456789ab" + std::string(52, 'f');
    const struct
    {
        const char* what;
        // Only run B varies in name and file; run A is always PA from pa.yaml. A different
        // procedure name is told first, whatever the hashes say. With two hashes their content
        // decides, so a copied file gives no warning. If a hash is missing, only the file names
        // are left to compare.
        std::string procedureB, fileB, hashA, hashB;
        std::string warning;
    } cases[] = {
        {"one procedure, no hashes", "PA", "pa.yaml", "", "", ""},
        {"another file, no hashes", "PA", "pa-v2.yaml", "", "",
         "the runs are of procedure files of one name: A pa.yaml, B pa-v2.yaml"},
        {"one content", "PA", "pa.yaml", one, one, ""},
        {"one content in a copied file", "PA", "copy/pa.yaml", one, one, ""},
        {"an edited file", "PA", "pa.yaml", one, other,
         "the procedure file changed between the runs: SHA-256 A aaaaaaaaaaaa, B 0123456789ab "
         "(pa.yaml)"},
        {"another file of other content", "PA", "pa-v2.yaml", one, other,
         "the procedure file changed between the runs: SHA-256 A aaaaaaaaaaaa, B 0123456789ab "
         "(A pa.yaml, B pa-v2.yaml)"},
        {"one run of an earlier version", "PA", "pa.yaml", one, "", ""},
        {"another procedure", "Health", "pa.yaml", one, other,
         "the runs are of different procedures: A \"PA\", B \"Health\""},
    };
    for (const auto& c : cases)
    {
        ArchivedRun a, b;
        a.procedure = "PA";
        a.file = "pa.yaml";
        a.procedureSha256 = c.hashA;
        b.procedure = c.procedureB;
        b.file = c.fileB;
        b.procedureSha256 = c.hashB;
        EXPECT_EQ(ProcedureDifference(a, b), c.warning) << c.what;
    }
}

TEST(ComparisonTest, ThePageEscapesEveryTextOfTheDatabase)
{
    TwoRuns runs;
    // The name is changed in both runs alike, so the two results still match as one row. Together
    // with the label and the procedure name, markup reaches the page from three different fields.
    runs.a[0].name = runs.b[0].name = "<img src=x onerror=alert(1)>";
    // The quote and bracket at the start would close an attribute and its tag if the label were
    // written there unescaped.
    runs.steps[1].label = "\"><script>";
    ArchivedRun a, b;
    a.id = 1;
    b.id = 2;
    a.procedure = "PA & <co>";
    b.procedure = "PA";
    const auto rows = runs.Rows();
    const auto page =
        RenderComparisonPage(a, b, ProcedureDifference(a, b), ComparisonSummary(rows), rows, rows);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // The escaped forms must be present as well. Without this, a page that simply left the texts
    // out would also pass the two checks above.
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(page.find("PA &amp; &lt;co&gt;"), std::string::npos);
    EXPECT_NE(page.find("1 pass→fail, 1 fail→pass"), std::string::npos);
}

} // namespace
