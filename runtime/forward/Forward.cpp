#include "runtime/forward/Forward.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

namespace Varnock::Runtime
{
namespace
{

using Value = std::optional<std::string>;

const char* const kStepColumns =
    "run_uuid, ordinal, step_index, description, repetition, test_step_id, loop_number, "
    "loop_values, block, started, finished, outcome, message, function, parameters, reply, verdict";
const char* const kResultColumns =
    "run_uuid, step_ordinal, position, time, repetition, test_step_id, loop_number, loop_values, "
    "block, result_tag, kind, name, unit, value, number, low_limit, high_limit, verdict, reason";
const char* const kTraceColumns = "run_uuid, step_ordinal, position, time, name, file, content";

// The staging tables of a connection: the columns sent, without the keys
// and constraints of the tables they go on to.
void CreateStaging(ServerConnection& server)
{
    const std::pair<const char*, const char*> tables[] = {
        {"steps", kStepColumns}, {"results", kResultColumns}, {"traces", kTraceColumns}};
    for (const auto& [table, columns] : tables)
        server.Execute(std::string("CREATE TEMP TABLE IF NOT EXISTS ") + table +
                       "_in ON COMMIT DELETE ROWS AS SELECT " + columns + " FROM " + table +
                       " WITH NO DATA");
}

const char* const kUpsertRun =
    "INSERT INTO runs(run_uuid, station, procedure, file, run_folder, started, finished, "
    "exit_status, summary, verdict, operator, dut, lot, loop_units, versions, procedure_sha256) "
    "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16) ON CONFLICT (run_uuid) DO "
    "UPDATE SET finished = EXCLUDED.finished, exit_status = EXCLUDED.exit_status, summary = "
    "EXCLUDED.summary, verdict = EXCLUDED.verdict WHERE EXCLUDED.finished IS NOT NULL";

struct StationRun
{
    std::string uuid, folder;
    std::vector<Value> row; // kUpsertRun's values
    bool finished = false;
    std::int64_t forwardedSteps = 0;
    bool forwardedEnd = false;
};

Value Text(Statement& query, int column)
{
    return query.IsNull(column) ? Value() : Value(query.Text(column));
}

Value Integer(Statement& query, int column)
{
    return query.IsNull(column) ? Value() : Value(std::to_string(query.Int(column)));
}

Value Real(Statement& query, int column)
{
    const auto value = query.Real(column);
    if (!value)
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *value);
    return std::string(text);
}

Value Stamp(Statement& query, int column)
{
    return query.IsNull(column) ? Value() : ServerStamp(query.Text(column));
}

std::optional<StationRun> ReadRun(Database& station, std::int64_t runId)
{
    auto& query = station.Prepare(
        "SELECT run_uuid, station, procedure, file, run_folder, started, finished, exit_status, "
        "summary, verdict, operator, dut, lot, loop_units, versions, procedure_sha256, folder, "
        "forwarded_steps, forwarded_end FROM runs WHERE id = ?");
    query.Bind(runId);
    std::optional<StationRun> run;
    while (query.Step())
    {
        run.emplace();
        run->uuid = query.Text(0);
        run->row = {Text(query, 0),  Text(query, 1),  Text(query, 2),  Text(query, 3),
                    Text(query, 4),  Stamp(query, 5), Stamp(query, 6), Integer(query, 7),
                    Text(query, 8),  Text(query, 9),  Text(query, 10), Text(query, 11),
                    Text(query, 12), Text(query, 13), Text(query, 14), Text(query, 15)};
        run->finished = !query.IsNull(6);
        run->folder = query.Text(16);
        run->forwardedSteps = query.Int(17);
        run->forwardedEnd = query.Int(18) != 0;
    }
    return run;
}

std::int64_t LastOrdinal(Database& station, std::int64_t runId)
{
    auto& query = station.Prepare("SELECT COALESCE(MAX(ordinal), 0) FROM steps WHERE run_id = ?");
    query.Bind(runId);
    std::int64_t last = 0;
    while (query.Step())
        last = query.Int(0);
    return last;
}

// A trace's file as it is on the station, relative to its run folder.
std::string RelativeFile(const std::string& file, const std::string& runFolder)
{
    if (!runFolder.empty() && file.rfind(runFolder + "/", 0) == 0)
        return file.substr(runFolder.size() + 1);
    return file;
}

// The rows of steps (from, to] by COPY into the staging tables; with
// `loose`, the results and traces of no step too.
ForwardCount Stage(Database& station, ServerConnection& server, std::int64_t runId,
                   const StationRun& run, std::int64_t from, std::int64_t to, bool loose)
{
    ForwardCount count;
    CopyRows steps;
    {
        auto& query = station.Prepare(
            "SELECT ordinal, step_index, description, repetition, test_step_id, loop_number, "
            "loop_values, block, started, finished, outcome, message, function, parameters, "
            "reply, verdict FROM steps WHERE run_id = ? AND ordinal > ? AND ordinal <= ? ORDER BY "
            "ordinal");
        query.Bind(runId).Bind(from).Bind(to);
        while (query.Step())
        {
            steps.Field(run.uuid);
            steps.Field(Integer(query, 0));
            for (int c = 1; c <= 15; ++c)
                steps.Field(c == 1 || (c >= 3 && c <= 5) ? Integer(query, c)
                            : c == 8 || c == 9           ? Stamp(query, c)
                                                         : Text(query, c));
            steps.EndRow();
        }
    }
    CopyRows results;
    {
        auto& query = station.Prepare(
            "SELECT COALESCE(s.ordinal, 0), ROW_NUMBER() OVER (PARTITION BY r.step_id ORDER BY "
            "r.id), r.time, r.repetition, r.test_step_id, r.loop_number, r.loop_values, r.block, "
            "r.result_tag, r.kind, r.name, r.unit, r.value, r.number, r.low_limit, r.high_limit, "
            "r.verdict, r.reason FROM results r LEFT JOIN steps s ON s.id = r.step_id WHERE "
            "r.run_id = ?1 AND ((s.ordinal > ?2 AND s.ordinal <= ?3) OR (?4 AND r.step_id = 0))");
        query.Bind(runId).Bind(from).Bind(to).Bind(std::int64_t{loose});
        while (query.Step())
        {
            results.Field(run.uuid);
            for (int c = 0; c <= 17; ++c)
                results.Field(c <= 1 || (c >= 3 && c <= 5) ? Integer(query, c)
                              : c == 2                     ? Stamp(query, c)
                              : c >= 13 && c <= 15         ? Real(query, c)
                                                           : Text(query, c));
            results.EndRow();
        }
    }
    CopyRows traces;
    {
        auto& query = station.Prepare(
            "SELECT COALESCE(s.ordinal, 0), ROW_NUMBER() OVER (PARTITION BY t.step_id ORDER BY "
            "t.id), t.time, t.name, t.file, t.content FROM traces t LEFT JOIN steps s ON s.id = "
            "t.step_id WHERE t.run_id = ?1 AND ((s.ordinal > ?2 AND s.ordinal <= ?3) OR (?4 AND "
            "t.step_id = 0))");
        query.Bind(runId).Bind(from).Bind(to).Bind(std::int64_t{loose});
        while (query.Step())
        {
            traces.Field(run.uuid);
            traces.Field(Integer(query, 0));
            traces.Field(Integer(query, 1));
            traces.Field(Stamp(query, 2));
            traces.Field(Text(query, 3));
            traces.Field(RelativeFile(query.Text(4), run.folder));
            traces.Field(Text(query, 5));
            traces.EndRow();
        }
    }
    const std::pair<const char*, const char*> tables[] = {
        {"steps", kStepColumns}, {"results", kResultColumns}, {"traces", kTraceColumns}};
    const CopyRows* rows[] = {&steps, &results, &traces};
    for (int i = 0; i < 3; ++i)
    {
        if (rows[i]->Rows() == 0)
            continue;
        const std::string table = tables[i].first, columns = tables[i].second;
        server.Copy("COPY " + table + "_in(" + columns + ") FROM STDIN", rows[i]->Data());
        server.Execute("INSERT INTO " + table + "(" + columns + ") SELECT " + columns + " FROM " +
                       table + "_in ON CONFLICT DO NOTHING");
    }
    count.steps = static_cast<std::int64_t>(steps.Rows());
    count.results = static_cast<std::int64_t>(results.Rows());
    return count;
}

} // namespace

std::optional<std::string> ServerStamp(const std::string& stamp)
{
    std::tm parts{};
    int consumed = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) < 6)
        return std::nullopt;
    const auto offsetAt = stamp.find_first_of("Z+-", static_cast<std::size_t>(consumed));
    if (offsetAt != std::string::npos)
        return stamp;
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    if (std::mktime(&parts) == -1)
        return std::nullopt;
    const int offset = static_cast<int>(parts.tm_gmtoff);
    const int size = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', size / 3600 % 100,
                  size / 60 % 60);
    return stamp + zone;
}

ForwardCount ForwardRun(Database& station, ServerConnection& server, std::int64_t runId,
                        std::int64_t stepsPerBatch)
{
    ForwardCount total;
    for (;;)
    {
        // The run row first: once it says the run ended, every step is in.
        const auto run = ReadRun(station, runId);
        if (!run || run->uuid.empty())
            return total;
        const auto last = LastOrdinal(station, runId);
        if (run->forwardedSteps >= last && (run->forwardedEnd || !run->finished) && total.runs > 0)
            return total;
        const auto to = std::min(last, run->forwardedSteps + stepsPerBatch);
        const bool end = run->finished && to == last;
        ForwardCount batch;
        server.Execute("BEGIN");
        try
        {
            CreateStaging(server);
            server.Query(kUpsertRun, run->row);
            batch = Stage(station, server, runId, *run, run->forwardedSteps, to, end);
            server.Execute("COMMIT");
        }
        catch (...)
        {
            if (!server.Broken())
                try
                {
                    server.Execute("ROLLBACK");
                }
                catch (const ServerError&)
                {
                    // The connection goes; the transaction with it.
                }
            throw;
        }
        // Another forwarder (a sync beside the run) may have moved it further.
        station
            .Prepare("UPDATE runs SET forwarded_steps = MAX(COALESCE(forwarded_steps, 0), ?), "
                     "forwarded_end = MAX(COALESCE(forwarded_end, 0), ?) WHERE id = ?")
            .Bind(to)
            .Bind(std::int64_t{end})
            .Bind(runId)
            .Run();
        total.runs = 1;
        total.steps += batch.steps;
        total.results += batch.results;
        if (to == last && (end || !run->finished))
            return total;
    }
}

ForwardCount ForwardStation(Database& station, ServerConnection& server)
{
    std::vector<std::int64_t> runs;
    auto& query = station.Prepare(
        "SELECT id FROM runs WHERE run_uuid IS NOT NULL AND (COALESCE(forwarded_end, 0) = 0 OR "
        "COALESCE(forwarded_steps, 0) < (SELECT COALESCE(MAX(ordinal), 0) FROM steps WHERE "
        "steps.run_id = runs.id)) ORDER BY id");
    while (query.Step())
        runs.push_back(query.Int(0));
    ForwardCount total;
    for (const auto id : runs)
    {
        const auto count = ForwardRun(station, server, id);
        total.runs += count.runs;
        total.steps += count.steps;
        total.results += count.results;
    }
    return total;
}

} // namespace Varnock::Runtime
