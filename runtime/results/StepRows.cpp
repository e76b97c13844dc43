// Writing one step's rows (the step, its results and traces) into the database.
#include "runtime/results/StepRows.h"

#include "runtime/results/Verdict.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Turns one step into rows of the steps, results and traces tables. The step goes in first,
// because its new row id is what its results and traces refer to. The constant statement texts go
// to PrepareConstant, and values are bound in the order of the column lists, so a new column needs
// its bind at the same place. No transaction is opened here: the caller holds one, or a failure
// midway leaves a step without all its results.
const char* const kInsertStep =
    "INSERT INTO steps(run_id, step_index, description, repetition, test_step_id, loop_number, "
    "loop_values, block, started, finished, outcome, message, function, parameters, reply, "
    "verdict, label, ordinal) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,"
    "(SELECT COALESCE(MAX(ordinal), 0) + 1 FROM steps WHERE run_id = ?1))";
const char* const kInsertResult =
    "INSERT INTO results(run_id, step_id, time, repetition, test_step_id, loop_number, "
    "loop_values, block, result_tag, kind, name, unit, value, number, low_limit, high_limit, "
    "verdict, reason) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char* const kInsertTrace =
    "INSERT INTO traces(run_id, step_id, time, name, file, content) VALUES(?,?,?,?,?,?)";

} // namespace

void InsertStepRows(Database& db, std::int64_t runId, const StepRows& rows)
{
    const auto& s = rows.step;
    auto& insert = db.PrepareConstant(kInsertStep);
    // These binds fill ?1 to ?17; the last column, ordinal, comes from the statement itself: one
    // more than the run's highest, so 1 for its first step and 8 after 7. The run id is needed
    // there again, hence the numbered parameters.
    insert.Bind(runId)
        .Bind(s.index)
        .BindBorrowed(s.description)
        .Bind(s.repetition)
        .Bind(s.testStepId)
        .Bind(s.loopNumber)
        .BindBorrowed(s.loopValues)
        .BindBorrowed(s.block)
        .BindBorrowed(s.started);
    if (s.ended)
        insert.BindBorrowed(s.finished).BindBorrowed(s.outcome).BindBorrowed(s.message);
    else // unfinished: no end, outcome or message
        insert.BindNull().BindNull().BindNull();
    insert.BindBorrowed(s.function).BindBorrowed(s.parameters);
    // Function and parameters are stored for an unfinished step too, but its reply and verdict
    // stay NULL.
    if (s.ended)
        insert.BindBorrowed(s.reply).BindBorrowed(s.verdict);
    else
        insert.BindNull().BindNull();
    insert.BindBorrowed(s.label);
    insert.Run();
    // Read before the rows below go in: they are inserts too and would move the last id on.
    const auto stepId = db.LastInsertId();
    for (const auto& result : rows.results)
        InsertResultRow(db, runId, stepId, result);
    for (const auto& trace : rows.traces)
        InsertTraceRow(db, runId, stepId, trace);
}

void InsertResultRow(Database& db, std::int64_t runId, std::int64_t stepId, const ResultRow& r)
{
    // The value is stored twice, as its text and as what ParseNumber makes of it.
    db.PrepareConstant(kInsertResult)
        .Bind(runId)
        .Bind(stepId)
        .BindBorrowed(r.time)
        .Bind(r.repetition)
        .Bind(r.testStepId)
        .Bind(r.loopNumber)
        .BindBorrowed(r.loopValues)
        .BindBorrowed(r.block)
        .BindBorrowed(r.resultTag)
        .BindBorrowed(r.kind)
        .BindBorrowed(r.name)
        .BindBorrowed(r.unit)
        .BindBorrowed(r.value)
        .Bind(ParseNumber(r.value))
        .Bind(r.low)
        .Bind(r.high)
        .BindBorrowed(r.verdict)
        .BindBorrowed(r.reason)
        .Run();
}

void InsertTraceRow(Database& db, std::int64_t runId, std::int64_t stepId, const TraceRow& t)
{
    db.PrepareConstant(kInsertTrace)
        .Bind(runId)
        .Bind(stepId)
        .BindBorrowed(t.time)
        .BindBorrowed(t.name)
        .BindBorrowed(t.file)
        .BindBorrowed(t.content)
        .Run();
}

} // namespace Tollmark::Varnock::Runtime
