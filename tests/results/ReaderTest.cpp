// The readers of runs on both backends: every field a station stores reads
// back into its place (runs, steps, results with their step's fields, and
// traces), from the station's database and from a results server alike.
#include "runtime/results/ResultsStore.h"
#include "tests/results/ArchiveBackends.h"
#include "tests/results/ResultsFolderTest.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace Tollmark::Varnock::Runtime;

namespace
{

// Records one run through ResultsStore, then opens its database through the backend given as the
// test's parameter. What the archive returns as runs, steps, results and traces is flattened into
// one text per record, with fields joined by "|", and compared with rows that SQL reads straight
// from the tables. The field order in the C++ text and in the SELECT must therefore stay the same,
// and so must the order of the records.
class ReaderTest : public ResultsFolderTest,
                   public ::testing::WithParamInterface<ArchiveBackends::Backend>
{
protected:
    // A run with a label, a judged reply, limited results, a failed step,
    // a trace and a result of no step (a reply limit no step answered).
    void Record()
    {
        Limit gain;
        gain.result = "Gain";
        gain.min = 10;
        gain.max = 20;
        gain.unit = "dB";
        Limit reply;
        reply.reply = "ReplyMessage";
        reply.equals = "0,\"No error\"";
        // Copied after reply is filled in, so both the reply name and the text to equal have to be
        // replaced here.
        Limit count = reply;
        count.reply = "ErrorsCount";
        count.equals = "0";
        count.equalsNumber = 0;
        ResultsStore store(root_, "PA", "pa.yaml",
                           {"bench-3", "ada", "PA-7", "Frequency=MHz", "L-4", "v1.2"},
                           {gain, reply, count});
        // The numbers 2, 5 and 3 differ from one another, so a reader that swaps two of these
        // columns cannot match.
        const ResultContext at{2, 5, 3, "Frequency=1920", "Analyzer"};
        store.StepStarted({1, "Analyzer.Measure (Frequency=1920)", "Measure",
                           "{\"Frequency\": \"1920\"}", at, "after_dpd"});
        store.AddResult({at, "Measure#5", "result", "Gain", "dB", "12.5"});
        // Past the maximum of 20, while 12.5 lies between 10 and 20, so the results hold both a
        // value within the limit and one beyond it.
        store.AddResult({at, "Measure#5", "result", "Gain", "dB", "21"});
        store.AddResult({at, "Measure#5", "timing", "Read Time", "ms", "0.125"});
        store.AddTrace("AM_AM", "Pin;Pout\n1;2\n", at);
        store.StepFinished(StepOutcome::Passed, "");
        store.StepStarted({2, "Analyzer.CheckErrors", "CheckErrors", "{}", at, ""});
        // The reply differs from the text its limit wants. No step gives ErrorsCount, so that
        // limit is left over at the end of the run and is expected as a result whose stepId is 0.
        store.JudgeReply({"ReplyMessage"}, {{"ReplyMessage", "-222,\"Data out of range\""}});
        store.StepFinished(StepOutcome::Failed, "the block said no\twith a tab");
        store.Conclude(Verdict::None);
        store.Finish(1, "1 step(s) passed, 1 failed");
    }

    // A number column as Number writes it.
    static std::string Numbered(const std::string& column)
    {
        // NULL becomes the word NULL, as Number writes an empty optional; a plain NULL could not
        // be told from other missing text. Both sides format with %.15g, so 0.125 reads "0.125" on
        // each.
        return "CASE WHEN " + column + " IS NULL THEN 'NULL' ELSE printf('%.15g', " + column +
               ") END";
    }

    static std::string Number(const std::optional<double>& value)
    {
        if (!value)
            return "NULL";
        // The longest %.15g text of a finite double, such as -1.23456789012345e-308, takes 22
        // characters and the terminator, so 40 is enough.
        char text[40];
        std::snprintf(text, sizeof text, "%.15g", *value);
        return text;
    }
};

TEST_P(ReaderTest, EveryStoredFieldReadsBackIntoItsPlace)
{
    Record();
    const auto archive = GetParam().open(root_ / "varnock.sqlite");
    const auto runs = archive.runs();
    // Stops the test here, since runs[0] below needs an element.
    ASSERT_EQ(runs.size(), 1u);
    const auto& run = runs[0];
    // A missing exit status is shown as -9, which cannot match the 1 that Record passes to Finish.
    std::vector<std::string> got{run.procedure + "|" + run.file + "|" + run.started + "|" +
                                 run.finished + "|" + std::to_string(run.exitStatus.value_or(-9)) +
                                 "|" + run.summary + "|" + run.verdict + "|" + run.station + "|" +
                                 run.operatorName + "|" + run.dut + "|" + run.loopUnits + "|" +
                                 run.runUuid + "|" + run.lot};
    EXPECT_EQ(got, Query("SELECT procedure, file, started, finished, exit_status, summary, "
                         "verdict, station, operator, dut, loop_units, run_uuid, lot FROM runs"));
    // Only the last path component is compared, so the backends may give the folder under
    // different parents.
    EXPECT_EQ(std::filesystem::path(run.folder).filename(),
              std::filesystem::path(Query("SELECT folder FROM runs").at(0)).filename());

    got.clear();
    // Results and traces refer to a step by its id, while the queries below print its index; this
    // map, filled from the steps, translates one into the other.
    std::map<std::int64_t, std::int64_t> indexOfStep;
    for (const auto& s : archive.steps(run.id))
    {
        indexOfStep[s.id] = s.index;
        got.push_back(std::to_string(s.index) + "|" + s.description + "|" + s.function + "|" +
                      std::to_string(s.repetition) + "|" + std::to_string(s.testStepId) + "|" +
                      std::to_string(s.loopNumber) + "|" + s.loopValues + "|" + s.block + "|" +
                      s.started + "|" + s.finished + "|" + s.outcome + "|" + s.message + "|" +
                      s.parameters + "|" + s.reply + "|" + s.verdict + "|" + s.label);
    }
    // A reply that is NULL in the table has to read back as empty text. The vectors are compared
    // element by element, so the archive must return the steps by ascending index.
    EXPECT_EQ(got, Query("SELECT step_index, description, function, repetition, test_step_id, "
                         "loop_number, loop_values, block, started, finished, outcome, message, "
                         "parameters, COALESCE(reply, ''), verdict, label FROM steps ORDER BY "
                         "step_index"));

    got.clear();
    for (const auto& r : archive.results(run.id))
        got.push_back(
            (r.stepId == 0 ? std::string("-") : std::to_string(indexOfStep.at(r.stepId))) + "|" +
            r.time + "|" + std::to_string(r.repetition) + "|" + std::to_string(r.testStepId) + "|" +
            std::to_string(r.loopNumber) + "|" + r.loopValues + "|" + r.block + "|" + r.resultTag +
            "|" + r.kind + "|" + r.name + "|" + r.unit + "|" + r.value + "|" + Number(r.number) +
            "|" + Number(r.low) + "|" + Number(r.high) + "|" + r.verdict + "|" + r.reason + "|" +
            (r.stepIndex ? std::to_string(*r.stepIndex) : "-") + "|" + r.stepDescription + "|" +
            r.stepLabel + "|" + r.stepReply);
    // The LEFT JOIN keeps the result that has no step and COALESCE gives it "-", like the stepId 0
    // case above. The expression r.step_id = 0 sorts as 0 before 1, which puts such results last.
    // The step's reply is expected just for results of kind reply.
    EXPECT_EQ(
        got, Query("SELECT COALESCE(s.step_index, '-'), r.time, r.repetition, r.test_step_id, "
                   "r.loop_number, r.loop_values, r.block, r.result_tag, r.kind, r.name, r.unit, "
                   "r.value, " +
                   Numbered("r.number") + ", " + Numbered("r.low_limit") + ", " +
                   Numbered("r.high_limit") +
                   ", "
                   "r.verdict, r.reason, COALESCE(s.step_index, '-'), COALESCE(s.description, ''), "
                   "COALESCE(s.label, ''), CASE WHEN r.kind = 'reply' THEN COALESCE(s.reply, '') "
                   "ELSE '' END FROM results r LEFT JOIN steps s ON s.id = r.step_id ORDER BY "
                   "r.step_id = 0, r.id"));
    // The comparison above would also hold if a result had not been stored at all, so the count is
    // checked on its own.
    EXPECT_EQ(got.size(), 5u) << "two limited, a timing, a reply and the loose reply limit";

    got.clear();
    // The server knows a trace's file relative to its run folder.
    const auto relative = [&](const std::string& file)
    { return file.rfind(run.folder + "/", 0) == 0 ? file.substr(run.folder.size() + 1) : file; };
    for (const auto& t : archive.traces(run.id))
        got.push_back(std::to_string(indexOfStep.at(t.stepId)) + "|" + t.time + "|" + t.name + "|" +
                      relative(t.file) + "|" + t.content);
    // SQL's substr counts from 1, so length + 2 skips the folder and its slash: for folder "/r/1"
    // it starts at character 6 and leaves "traces/x.csv" of "/r/1/traces/x.csv".
    EXPECT_EQ(got, Query("SELECT s.step_index, t.time, t.name, substr(t.file, length(u.folder) + "
                         "2), t.content FROM traces t JOIN steps s ON s.id = t.step_id JOIN runs u "
                         "ON u.id = t.run_id ORDER BY t.id"));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReaderTest, ::testing::ValuesIn(ArchiveBackends::kBackends),
                         ArchiveBackends::NameOf);

} // namespace
