// The rows one step leaves in the database, and their insertion.
#pragma once

#include "runtime/results/Database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The rows one step leaves in the database, as they are written: kept in
// memory and in the run's journal until a batch moves them into the database.
struct StepRow
{
    std::int64_t index = 0;
    std::string description;
    std::int64_t repetition = 0, testStepId = 0, loopNumber = 0;
    std::string loopValues, block, started;
    bool ended = false; // false: the runtime stopped under the step, which has no end
    std::string finished, outcome, message;
    std::string function, parameters;
    std::string reply, verdict;
    std::string label; // the step's label: ("" without one); the journal keeps it after the traces
};

struct ResultRow
{
    std::string time;
    std::int64_t repetition = 0, testStepId = 0, loopNumber = 0;
    std::string loopValues, block, resultTag, kind, name, unit, value;
    std::optional<double> low, high;
    std::string verdict, reason;
};

struct TraceRow
{
    std::string time, name, file, content;
};

struct StepRows
{
    StepRow step;
    std::vector<ResultRow> results;
    std::vector<TraceRow> traces;
};

// The fields of each row in one order, for whatever walks them (the
// journal's writer and reader): `visit(field, ...)`.
template <typename Row, typename Visit> void VisitFields(Row& r, Visit&& visit)
{
    if constexpr (std::is_same_v<std::remove_const_t<Row>, StepRow>)
        visit(r.index, r.description, r.repetition, r.testStepId, r.loopNumber, r.loopValues,
              r.block, r.started, r.ended, r.finished, r.outcome, r.message, r.function,
              r.parameters, r.reply, r.verdict);
    else if constexpr (std::is_same_v<std::remove_const_t<Row>, ResultRow>)
        visit(r.time, r.repetition, r.testStepId, r.loopNumber, r.loopValues, r.block, r.resultTag,
              r.kind, r.name, r.unit, r.value, r.low, r.high, r.verdict, r.reason);
    else
        visit(r.time, r.name, r.file, r.content);
}

// Inserts the step with its results and traces (inside the caller's transaction).
void InsertStepRows(Database& db, std::int64_t runId, const StepRows& rows);
// A result or trace of step row `stepId` (0: of the run, outside any step).
void InsertResultRow(Database& db, std::int64_t runId, std::int64_t stepId, const ResultRow& row);
void InsertTraceRow(Database& db, std::int64_t runId, std::int64_t stepId, const TraceRow& row);

} // namespace Tollmark::Varnock::Runtime
