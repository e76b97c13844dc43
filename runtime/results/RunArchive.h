// A station's results database read back: the archived rows and the reader.
#pragma once

#include "runtime/results/Database.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

struct ArchivedRun
{
    std::int64_t id = 0;
    std::string procedure, file, folder, started, finished;
    std::optional<std::int64_t> exitStatus;
    std::string summary, verdict, station, operatorName, dut;
    std::string loopUnits; // "Frequency=MHz;Power=dBm"
    std::string runUuid, lot;
    std::string versions, procedureSha256; // "" for a run of an earlier version
};

struct ArchivedStep
{
    std::int64_t id = 0;
    std::int64_t index = 0;
    std::string description, function;
    std::int64_t repetition = 0, testStepId = 0, loopNumber = 0;
    std::string loopValues, block, started, finished, outcome, message, parameters, reply, verdict;
    std::string label;
};

struct ArchivedResult
{
    std::int64_t id = 0, stepId = 0;
    std::string time;
    std::int64_t repetition = 0, testStepId = 0, loopNumber = 0;
    std::string loopValues, block, resultTag, kind, name, unit, value;
    std::optional<double> number, low, high;
    std::string verdict, reason;
    // Of the result's step: its index, description and label (none and ""
    // for a result of the whole run), and for a judged reply field the reply.
    std::optional<std::int64_t> stepIndex;
    std::string stepDescription, stepLabel, stepReply;
};

struct ArchivedTrace
{
    std::int64_t id = 0, stepId = 0;
    std::string time, name, file, content;
};

// How long one statement of a reader may run before it is stopped, so that
// no database (a view that never ends, a huge join) keeps a reader for
// ever; `report`, `results` and `compare` set it with --query-limit.
inline constexpr std::chrono::milliseconds kDefaultQueryLimit = std::chrono::seconds(60);
// For every RunArchive made from now on in this process; zero: no limit.
void SetReaderQueryLimit(std::chrono::milliseconds limit);

// The runs of a results database, read back for reports, exports and
// comparisons, on a read-only connection: a reader never writes. The
// database's shape is checked first; one of an earlier version is refused
// with the command that migrates it. Every statement runs within the
// reader's query limit.
class RunArchive
{
public:
    explicit RunArchive(const std::filesystem::path& database);

    std::vector<ArchivedRun> Runs();
    std::optional<ArchivedRun> Run(std::int64_t id);
    std::optional<ArchivedRun> LastRun();
    // The run whose folder is `folder` (compared as absolute paths).
    std::optional<ArchivedRun> RunOfFolder(const std::filesystem::path& folder);
    std::vector<ArchivedStep> Steps(std::int64_t run);
    std::vector<ArchivedResult> Results(std::int64_t run);
    std::vector<ArchivedTrace> Traces(std::int64_t run);

    // The same row by row, for readers that hold no more than a row of a
    // run of any length: `visit` sees each row once, in order, valid for
    // the call only; it answers false to stop.
    enum class ResultOrder
    {
        ById,
        // Numeric results logged in a loop only, by block, test step and
        // name, each of those in the order logged: what a plot against the
        // loop's variables reads, one plot's rows after another.
        ByPlotGroup,
        // Every numeric result (in a loop or not) by block, name and test
        // step: the steps that measure one result (before and after DPD) one
        // after the other.
        ByResultAcrossSteps
    };
    void EachStep(std::int64_t run, const std::function<bool(const ArchivedStep&)>& visit);
    void EachResult(std::int64_t run, ResultOrder order,
                    const std::function<bool(const ArchivedResult&)>& visit);
    // byName: by name, then as saved (the copies of one trace kind together).
    void EachTrace(std::int64_t run, const std::function<bool(const ArchivedTrace&)>& visit,
                   bool byName = false);
    std::int64_t CountResults(std::int64_t run);

private:
    std::vector<ArchivedRun> ReadRuns(const std::string& where, std::optional<std::int64_t> id);

    Database db_;
};

// The database beside a run folder (its parent's varnock.sqlite) and the
// run recorded for it; throws with a clear message when there is none.
struct LocatedRun
{
    std::filesystem::path database;
    std::int64_t id = 0;
};
LocatedRun LocateRun(const std::filesystem::path& runFolder);

// Seconds between two timestamps as the runtime writes them
// (2026-12-22T15:04:05.123+00:00, or local time without an offset); nothing when either is missing
// or malformed.
std::optional<double> SecondsBetween(const std::string& from, const std::string& to);

} // namespace Tollmark::Varnock::Runtime
