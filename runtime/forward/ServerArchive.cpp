#include "runtime/forward/ServerArchive.h"

#include "runtime/forward/ServerSchema.h"
#include "runtime/results/Verdict.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// A TIMESTAMPTZ as the station writes its stamps.
std::string StampOf(const char* column)
{
    return std::string("COALESCE(to_char(") + column +
           " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"+00:00\"'), '')";
}

std::string Text(const std::optional<std::string>& value)
{
    return value.value_or("");
}

std::int64_t Integer(const std::optional<std::string>& value)
{
    return value ? std::stoll(*value) : 0;
}

std::optional<double> Real(const std::optional<std::string>& value)
{
    return value ? ParseNumber(*value) : std::nullopt;
}

std::optional<double> EpochOf(const std::string& stamp)
{
    return SecondsBetween("1970-01-01T00:00:00+00:00", stamp);
}

} // namespace

bool RunMatches(const ArchivedRun& run, const YieldFilter& filter)
{
    const std::pair<const std::string*, const std::string*> equal[] = {
        {&filter.procedure, &run.procedure},
        {&filter.dut, &run.dut},
        {&filter.lot, &run.lot},
        {&filter.station, &run.station}};
    for (const auto& [wanted, value] : equal)
        if (!wanted->empty() && *wanted != *value)
            return false;
    const auto started = EpochOf(run.started);
    if (!filter.since.empty() && (!started || *started < *EpochOf(NormalizedStamp(filter.since))))
        return false;
    if (!filter.until.empty() && (!started || *started >= *EpochOf(NormalizedStamp(filter.until))))
        return false;
    return true;
}

ServerArchive::ServerArchive(const std::string& url)
    : server_(url, ServerConnection::Access::ReadOnly)
{
    RequireServerSchema(server_);
    server_.Execute("SET extra_float_digits = 3");
}

std::vector<ArchivedRun> ServerArchive::ReadRuns(const YieldFilter& filter,
                                                 std::optional<std::int64_t> id, const char* order)
{
    std::string sql = "SELECT id, procedure, file, run_folder, " + StampOf("started") + ", " +
                      StampOf("finished") +
                      ", exit_status, summary, verdict, station, operator, dut, loop_units, "
                      "run_uuid, lot FROM runs WHERE true";
    std::vector<std::optional<std::string>> values;
    const auto add = [&](const std::string& value, const std::string& condition)
    {
        if (value.empty())
            return;
        values.push_back(value);
        sql += " AND " + condition + "$" + std::to_string(values.size());
    };
    add(id ? std::to_string(*id) : "", "id = ");
    add(filter.procedure, "procedure = ");
    add(filter.dut, "dut = ");
    add(filter.lot, "lot = ");
    add(filter.station, "station = ");
    add(filter.since.empty() ? "" : NormalizedStamp(filter.since), "started >= ");
    if (!filter.since.empty())
        sql += "::timestamptz";
    add(filter.until.empty() ? "" : NormalizedStamp(filter.until), "started < ");
    if (!filter.until.empty())
        sql += "::timestamptz";
    sql += order;
    std::vector<ArchivedRun> runs;
    for (const auto& row : server_.Query(sql, values))
    {
        ArchivedRun run;
        run.id = Integer(row[0]);
        run.procedure = Text(row[1]);
        run.file = Text(row[2]);
        run.folder = Text(row[3]);
        run.started = Text(row[4]);
        run.finished = Text(row[5]);
        if (row[6])
            run.exitStatus = Integer(row[6]);
        run.summary = Text(row[7]);
        run.verdict = Text(row[8]);
        run.station = Text(row[9]);
        run.operatorName = Text(row[10]);
        run.dut = Text(row[11]);
        run.loopUnits = Text(row[12]);
        run.runUuid = Text(row[13]);
        run.lot = Text(row[14]);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<ArchivedRun> ServerArchive::Runs(const YieldFilter& filter)
{
    return ReadRuns(filter, std::nullopt, " ORDER BY started, id");
}

std::optional<ArchivedRun> ServerArchive::Run(std::int64_t id)
{
    auto runs = ReadRuns({}, id, "");
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::optional<ArchivedRun> ServerArchive::LastRun(const YieldFilter& filter)
{
    auto runs = ReadRuns(filter, std::nullopt, " ORDER BY started DESC, id DESC LIMIT 1");
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::vector<ArchivedStep> ServerArchive::Steps(std::int64_t run)
{
    std::vector<ArchivedStep> steps;
    for (const auto& row : server_.Query(
             "SELECT s.id, s.step_index, s.description, s.function, s.repetition, s.test_step_id, "
             "s.loop_number, s.loop_values, s.block, " +
                 StampOf("s.started") + ", " + StampOf("s.finished") +
                 ", s.outcome, s.message, s.parameters, s.reply, s.verdict, s.label FROM steps s "
                 "JOIN runs "
                 "u ON u.run_uuid = s.run_uuid WHERE u.id = $1 ORDER BY s.step_index, s.ordinal",
             {std::to_string(run)}))
    {
        ArchivedStep s;
        s.id = Integer(row[0]);
        s.index = Integer(row[1]);
        s.description = Text(row[2]);
        s.function = Text(row[3]);
        s.repetition = Integer(row[4]);
        s.testStepId = Integer(row[5]);
        s.loopNumber = Integer(row[6]);
        s.loopValues = Text(row[7]);
        s.block = Text(row[8]);
        s.started = Text(row[9]);
        s.finished = Text(row[10]);
        s.outcome = Text(row[11]);
        s.message = Text(row[12]);
        s.parameters = Text(row[13]);
        s.reply = Text(row[14]);
        s.verdict = Text(row[15]);
        s.label = Text(row[16]);
        steps.push_back(std::move(s));
    }
    return steps;
}

std::vector<ArchivedResult> ServerArchive::Results(std::int64_t run)
{
    std::vector<ArchivedResult> results;
    for (const auto& row : server_.Query(
             "SELECT r.id, COALESCE(s.id, 0), " + StampOf("r.time") +
                 ", r.repetition, r.test_step_id, r.loop_number, r.loop_values, r.block, "
                 "r.result_tag, r.kind, r.name, r.unit, r.value, r.number, r.low_limit, "
                 "r.high_limit, r.verdict, r.reason FROM results r JOIN runs u ON u.run_uuid = "
                 "r.run_uuid LEFT JOIN steps s ON s.run_uuid = r.run_uuid AND s.ordinal = "
                 "r.step_ordinal WHERE u.id = $1 ORDER BY r.step_ordinal = 0, r.step_ordinal, "
                 "r.position",
             {std::to_string(run)}))
    {
        ArchivedResult r;
        r.id = Integer(row[0]);
        r.stepId = Integer(row[1]);
        r.time = Text(row[2]);
        r.repetition = Integer(row[3]);
        r.testStepId = Integer(row[4]);
        r.loopNumber = Integer(row[5]);
        r.loopValues = Text(row[6]);
        r.block = Text(row[7]);
        r.resultTag = Text(row[8]);
        r.kind = Text(row[9]);
        r.name = Text(row[10]);
        r.unit = Text(row[11]);
        r.value = Text(row[12]);
        r.number = Real(row[13]);
        r.low = Real(row[14]);
        r.high = Real(row[15]);
        r.verdict = Text(row[16]);
        r.reason = Text(row[17]);
        results.push_back(std::move(r));
    }
    return results;
}

std::vector<ArchivedTrace> ServerArchive::Traces(std::int64_t run)
{
    std::vector<ArchivedTrace> traces;
    for (const auto& row : server_.Query(
             "SELECT t.id, COALESCE(s.id, 0), " + StampOf("t.time") +
                 ", t.name, t.file, t.content FROM traces t JOIN runs u ON u.run_uuid = "
                 "t.run_uuid LEFT JOIN steps s ON s.run_uuid = t.run_uuid AND s.ordinal = "
                 "t.step_ordinal WHERE u.id = $1 ORDER BY t.step_ordinal = 0, t.step_ordinal, "
                 "t.position",
             {std::to_string(run)}))
        traces.push_back({Integer(row[0]), Integer(row[1]), Text(row[2]), Text(row[3]),
                          Text(row[4]), Text(row[5])});
    return traces;
}

} // namespace Tollmark::Varnock::Runtime
