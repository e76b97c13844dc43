// Forwarding: batches of a run read from the station, COPYed into staging
// tables and moved on with ON CONFLICT DO NOTHING, the watermark after.
#include "runtime/forward/Forward.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <unordered_map>

namespace Tollmark::Varnock::Runtime
{
namespace
{

using Value = std::optional<std::string>;

// Column order is a contract here: ReadBatch writes the fields of a row in exactly this order, and
// SendBatch uses the same list for the COPY, the INSERT and its SELECT. A column added in one
// place only would shift the values after it into the wrong columns.
const char* const kStepColumns =
    "run_uuid, ordinal, step_index, description, repetition, test_step_id, loop_number, "
    "loop_values, block, started, finished, outcome, message, function, parameters, reply, "
    "verdict, "
    "label";
// The key columns come first: step_ordinal and position are worked out by Placing in ReadBatch,
// while the columns from time on are selected from the station's results table in this order.
const char* const kResultColumns =
    "run_uuid, step_ordinal, position, time, repetition, test_step_id, loop_number, loop_values, "
    "block, result_tag, kind, name, unit, value, number, low_limit, high_limit, verdict, reason";
const char* const kTraceColumns = "run_uuid, step_ordinal, position, time, name, file, content";

// The staging tables of a connection: the columns sent, without the keys
// and constraints of the tables they go on to.
void CreateStaging(ServerConnection& server)
{
    // WITH NO DATA takes the column names and types but no rows. The tables last for the session,
    // so later batches find them through IF NOT EXISTS, and each commit empties them. After a
    // rollback of the transaction that created them they are gone, which is why SendBatch calls
    // this for each batch.
    const std::pair<const char*, const char*> tables[] = {
        {"steps", kStepColumns}, {"results", kResultColumns}, {"traces", kTraceColumns}};
    for (const auto& [table, columns] : tables)
        server.Execute(std::string("CREATE TEMP TABLE IF NOT EXISTS ") + table +
                       "_in ON COMMIT DELETE ROWS AS SELECT " + columns + " FROM " + table +
                       " WITH NO DATA");
}

// Sent with each batch, so the run row exists on the server while the run is still going. A
// conflict changes only the four columns that the end of a run settles, and only if the row sent
// has a finish time; a late copy of an unfinished row therefore cannot clear an end already
// stored.
const char* const kUpsertRun =
    "INSERT INTO runs(run_uuid, station, procedure, file, run_folder, started, finished, "
    "exit_status, summary, verdict, operator, dut, lot, loop_units, versions, procedure_sha256) "
    "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16) ON CONFLICT (run_uuid) DO "
    "UPDATE SET finished = EXCLUDED.finished, exit_status = EXCLUDED.exit_status, summary = "
    "EXCLUDED.summary, verdict = EXCLUDED.verdict WHERE EXCLUDED.finished IS NOT NULL";

// A snapshot of the run row, read anew for each batch because the run may still be going on.
struct StationRun
{
    // folder is the station's own folder column, used to shorten trace paths; it is not among the
    // values sent in row.
    std::string uuid, folder;
    std::vector<Value> row; // kUpsertRun's values
    bool finished = false;
    // The watermark: the steps with ordinals up to this one are known to be committed on the
    // server.
    std::int64_t forwardedSteps = 0;
    // Set once a batch that carried the run's end has been committed.
    bool forwardedEnd = false;
};

// The four helpers below turn a column into a field for the server and keep NULL as an empty
// optional, so that NULL and an empty string stay apart.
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
    // 17 significant digits are enough for a double to read back as the same value: 0.1 goes as
    // 0.10000000000000001. A shorter format could move a measured number across its limit.
    const auto value = query.Real(column);
    if (!value)
        return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", *value);
    return std::string(text);
}

// Text that ServerStamp can't read as a timestamp becomes NULL too, so one odd stamp does not make
// the server refuse the whole batch.
Value Stamp(Statement& query, int column)
{
    return query.IsNull(column) ? Value() : ServerStamp(query.Text(column));
}

// Gives nothing if no run has this id. The order of the first 16 columns must match the parameters
// $1 to $16 of kUpsertRun; the last three stay on the station's side.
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
        // A run counts as finished as soon as its finish time is set, whatever its exit status or
        // verdict.
        run->finished = !query.IsNull(6);
        run->folder = query.Text(16);
        run->forwardedSteps = query.Int(17);
        run->forwardedEnd = query.Int(18) != 0;
    }
    return run;
}

std::int64_t LastOrdinal(Database& station, std::int64_t runId)
{
    // A run without steps gives 0, which equals a fresh watermark, so ForwardRun sees no steps to
    // send.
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
    // The slash is part of the comparison: with the folder runs/7, runs/7/a.csv becomes a.csv, but
    // runs/70/a.csv stays as it is. A file outside the folder keeps its path.
    if (!runFolder.empty() && file.rfind(runFolder + "/", 0) == 0)
        return file.substr(runFolder.size() + 1);
    return file;
}

// One batch as read from the station's database: the rows of steps
// (from, to] and, at the run's end, the results and traces of no step.
struct Batch
{
    std::vector<std::optional<std::string>> run; // kUpsertRun's values
    CopyRows steps, results, traces;
    // to and end become the run's new watermark once the server has committed the batch.
    std::int64_t to = 0;
    bool end = false;
};

// Fills batch completely from the station's database, without touching the server, so it can run
// while the batch before is still being committed. loose adds the rows of no step and marks the
// batch as the run's end.
void ReadBatch(Database& station, std::int64_t runId, const StationRun& run, std::int64_t from,
               std::int64_t to, bool loose, Batch& batch)
{
    // The batch may be a used one whose buffers are taken again; without this, rows already sent
    // would go out a second time.
    for (auto* rows : {&batch.steps, &batch.results, &batch.traces})
        rows->Clear();
    batch.run = run.row;
    batch.to = to;
    batch.end = loose;
    auto& steps = batch.steps;
    // The steps' ids rise with their ordinals: the rows of a batch's steps
    // are one range of step_id, which the (run_id, step_id) indexes find.
    std::int64_t firstId = std::numeric_limits<std::int64_t>::max(), lastId = 0;
    std::unordered_map<std::int64_t, std::int64_t> ordinals; // step id: ordinal
    {
        auto& query = station.Prepare(
            "SELECT ordinal, step_index, description, repetition, test_step_id, loop_number, "
            "loop_values, block, started, finished, outcome, message, function, parameters, "
            "reply, verdict, label, id FROM steps WHERE run_id = ? AND ordinal > ? AND ordinal <= "
            "? "
            "ORDER BY ordinal");
        query.Bind(runId).Bind(from).Bind(to);
        while (query.Step())
        {
            // The station's row id only links results and traces to their step here. The server
            // gets the ordinal instead.
            const auto id = query.Int(17);
            ordinals[id] = query.Int(0);
            firstId = std::min(firstId, id);
            lastId = std::max(lastId, id);
            steps.Field(run.uuid);
            steps.Field(Integer(query, 0));
            // Column 0, the ordinal, is already written. Of the rest, 1 and 3 to 5 are integers, 8
            // and 9 are the start and finish times, and the others go as text. A change to the
            // SELECT above must move these numbers too.
            for (int c = 1; c <= 16; ++c)
                steps.Field(c == 1 || (c >= 3 && c <= 5) ? Integer(query, c)
                            : c == 8 || c == 9           ? Stamp(query, c)
                                                         : Text(query, c));
            steps.EndRow();
        }
    }
    // A result's or trace's step ordinal and its position in the step, from
    // rows in (step_id, id) order; the rows of no step (step_id 0) come last.
    struct Placing
    {
        // No step has been seen yet: -1 differs from 0 as well, so the first row of no step also
        // starts a new count.
        std::int64_t step = -1, position = 0;
        std::optional<std::string> ordinal;
        void Next(std::int64_t stepId,
                  const std::unordered_map<std::int64_t, std::int64_t>& ordinals)
        {
            // Positions count from 1 within a step: rows with step ids 41, 41, 42 get positions 1,
            // 2, 1. As the rows come in id order, reading the same step again gives the same
            // positions, and that lets ON CONFLICT recognise a row sent before.
            if (stepId != step)
            {
                step = stepId;
                position = 0;
                const auto found = ordinals.find(stepId);
                // Ordinal 0 stands for no step. It is the value the server's rows carry for
                // results and traces of the run itself.
                ordinal = std::to_string(found == ordinals.end() ? 0 : found->second);
            }
            ++position;
        }
    };
    // Runs one table through both passes, first the rows of the batch's steps, then those of no
    // step, and hands each row to the callback with its place. step_id is column 0 of the SELECT,
    // so a callback's own columns start at 1.
    const auto eachOf = [&](const char* table, const char* columns, auto&& row)
    {
        const std::string select = std::string("SELECT step_id, ") + columns + " FROM " + table +
                                   " WHERE run_id = ? AND step_id ";
        auto& ofSteps = station.Prepare(select + "BETWEEN ? AND ? ORDER BY step_id, id");
        ofSteps.Bind(runId).Bind(firstId).Bind(lastId);
        Placing placing;
        while (ofSteps.Step())
        {
            placing.Next(ofSteps.Int(0), ordinals);
            row(ofSteps, placing);
        }
        // The watermark counts steps and can't tell which rows of no step were sent. They go
        // together with the run's end, when their set and their positions are settled.
        if (!loose)
            return;
        auto& ofRun = station.Prepare(select + "= 0 ORDER BY id");
        ofRun.Bind(runId);
        // Starts the count over, so the first row of no step gets position 1.
        placing = {};
        while (ofRun.Step())
        {
            placing.Next(0, ordinals);
            row(ofRun, placing);
        }
    };
    auto& results = batch.results;
    eachOf("results",
           "time, repetition, test_step_id, loop_number, loop_values, block, result_tag, kind, "
           "name, unit, value, number, low_limit, high_limit, verdict, reason",
           [&](Statement& query, const Placing& placing)
           {
               results.Field(run.uuid);
               results.Field(placing.ordinal);
               results.Field(std::to_string(placing.position));
               // Columns 2 to 4 are integers, 1 is the time, and 12 to 14 are the number and its
               // two limits, which need the full digits of Real.
               for (int c = 1; c <= 16; ++c)
                   results.Field(c >= 2 && c <= 4     ? Integer(query, c)
                                 : c == 1             ? Stamp(query, c)
                                 : c >= 12 && c <= 14 ? Real(query, c)
                                                      : Text(query, c));
               results.EndRow();
           });
    auto& traces = batch.traces;
    eachOf("traces", "time, name, file, content",
           [&](Statement& query, const Placing& placing)
           {
               traces.Field(run.uuid);
               traces.Field(placing.ordinal);
               traces.Field(std::to_string(placing.position));
               traces.Field(Stamp(query, 1));
               traces.Field(Text(query, 2));
               traces.Field(RelativeFile(query.Text(3), run.folder));
               traces.Field(Text(query, 4));
               traces.EndRow();
           });
}

// Opens the batch's transaction, COPYs its rows into the staging tables
// and sends the statements that move them on and commit without waiting
// for them: the next batch is read from the station meanwhile.
void SendBatch(ServerConnection& server, const Batch& batch)
{
    // The run row and all the rows of the batch share one transaction, so the server holds either
    // the whole batch or none of it.
    server.Execute("BEGIN");
    CreateStaging(server);
    server.Query(kUpsertRun, batch.run);
    const std::pair<const char*, const char*> tables[] = {
        {"steps", kStepColumns}, {"results", kResultColumns}, {"traces", kTraceColumns}};
    const CopyRows* rows[] = {&batch.steps, &batch.results, &batch.traces};
    std::string moves;
    for (int i = 0; i < 3; ++i)
    {
        // An empty table needs no COPY and no INSERT. If all three are empty, the run row is still
        // sent and only COMMIT follows.
        if (rows[i]->Rows() == 0)
            continue;
        const std::string table = tables[i].first, columns = tables[i].second;
        server.Copy("COPY " + table + "_in(" + columns + ") FROM STDIN", rows[i]->Data());
        moves += "INSERT INTO " + table + "(" + columns + ") SELECT " + columns + " FROM " + table +
                 "_in ON CONFLICT DO NOTHING; ";
    }
    // The answer to this must be taken with Receive before the connection is used for the next
    // batch; ForwardRun's complete does that.
    server.Send(moves + "COMMIT");
}

// Called from catch blocks that rethrow: a ServerError escaping from here would replace the
// failure that the caller should hear of.
void RollBack(ServerConnection& server)
{
    if (server.Broken())
        return; // the transaction went with the connection
    try
    {
        server.Execute("ROLLBACK");
    }
    catch (const ServerError&)
    {
        // The same: the connection is gone.
    }
}

} // namespace

std::optional<std::string> ServerStamp(const std::string& stamp)
{
    // What this version writes (2026-12-22T15:04:05.123+00:00) goes as it is.
    if (stamp.size() == 29 && stamp[10] == 'T' && stamp[23] == '+' && stamp[26] == ':')
        return stamp;
    std::tm parts{};
    int consumed = 0;
    // The count is 6 when the date and time were all read; %n does not add to it. The T is
    // required, so a date alone or one with a space before the time gives nothing.
    if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) < 6)
        return std::nullopt;
    // The search starts after the seconds, because the dashes of the date would otherwise pass for
    // an offset.
    const auto offsetAt = stamp.find_first_of("Z+-", static_cast<std::size_t>(consumed));
    if (offsetAt != std::string::npos)
        return stamp;
    // tm counts years from 1900 and months from 0: 2026-12 becomes 126 and 11. With tm_isdst at
    // -1, mktime decides itself whether summer time held on that date, so the offset is that of
    // the stamp's date and not of today.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    if (std::mktime(&parts) == -1)
        return std::nullopt;
    // Seconds east of UTC: 19800 gives +05:30 (19800 / 3600 = 5, 330 % 60 = 30), and -12600 gives
    // -03:30. The sign is written apart so that the divisions work on a positive number.
    const int offset = static_cast<int>(parts.tm_gmtoff);
    const int size = offset < 0 ? -offset : offset;
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', size / 3600 % 100,
                  size / 60 % 60);
    // The zone is added to the original text, so fractions of a second, which sscanf did not read,
    // are kept.
    return stamp + zone;
}

// Works with one batch ahead: while the server commits one, the next is read from the station.
// With 12000 steps, a watermark of 0 and 5000 per batch, the batches end at 5000, 10000 and 12000.
// The count covers rows sent, including those the server already had.
ForwardCount ForwardRun(Database& station, ServerConnection& server, std::int64_t runId,
                        std::int64_t stepsPerBatch, const std::function<void()>& batchDone)
{
    ForwardCount total;
    // On its way, not yet committed. (On the heap: gcc -O3 takes an optional's
    // strings for uninitialised in its destructor.)
    std::unique_ptr<Batch> sent, spare; // two batches, their buffers used again
    // Waits for the commit of the batch in sent, which must be there, and only then moves the
    // watermark. If the process dies in between, the batch is sent again and its rows fall to ON
    // CONFLICT.
    const auto complete = [&]
    {
        try
        {
            server.Receive();
        }
        catch (...)
        {
            RollBack(server);
            throw;
        }
        // Another forwarder (a sync beside the run) may have moved it further.
        station
            .Prepare("UPDATE runs SET forwarded_steps = MAX(COALESCE(forwarded_steps, 0), ?), "
                     "forwarded_end = MAX(COALESCE(forwarded_end, 0), ?) WHERE id = ?")
            .Bind(sent->to)
            .Bind(std::int64_t{sent->end})
            .Bind(runId)
            .Run();
        total.runs = 1;
        total.steps += static_cast<std::int64_t>(sent->steps.Rows());
        total.results += static_cast<std::int64_t>(sent->results.Rows());
        // Gives the buffers back for the next read; sent is empty from here on.
        spare = std::move(sent);
        if (batchDone)
            batchDone();
    };
    std::int64_t from = -1; // the watermark once `sent` is in
    for (;;)
    {
        // The run row first: once it says the run ended, every step is in.
        const auto run = ReadRun(station, runId);
        if (!run || run->uuid.empty())
            break;
        // The stored watermark counts only on the first pass. Later it lags behind, as the batch
        // in sent is not committed yet, and reading it again would send those steps twice.
        if (from < 0)
            from = run->forwardedSteps;
        const auto last = LastOrdinal(station, runId);
        const bool nothingLeft = from >= last && (run->forwardedEnd || !run->finished);
        // The first pass goes on even with nothing left, so a call sends the run row at least
        // once.
        if (nothingLeft && (total.runs > 0 || sent))
            break;
        const auto to = std::min(last, from + stepsPerBatch);
        auto batch = spare ? std::move(spare) : std::make_unique<Batch>();
        // The end goes only with the batch that reaches the last step of a finished run, so the
        // server is not told of it while steps are outstanding.
        ReadBatch(station, runId, *run, from, to, run->finished && to == last, *batch);
        // The connection carries one transaction at a time. If this throws, the batch just read is
        // dropped, and the watermark still stands before it.
        if (sent)
            complete();
        try
        {
            SendBatch(server, *batch);
        }
        catch (...)
        {
            RollBack(server);
            throw;
        }
        sent = std::move(batch);
        from = to;
        // Steps of a running run that were added since last was read are left to the next call.
        if (to == last && (sent->end || !run->finished))
            break;
    }
    // The loop leaves its last batch on the way; without this its rows could be committed but the
    // watermark would not move.
    if (sent)
        complete();
    return total;
}

// Goes through the runs in id order. A failure ends the whole pass, but the watermarks of the
// batches committed before it stay.
ForwardCount ForwardStation(Database& station, ServerConnection& server)
{
    std::vector<std::int64_t> runs;
    // A run still going on is chosen each time, as its end is not forwarded. The second condition
    // also picks a run whose end was sent but which has steps past its watermark.
    auto& query = station.Prepare(
        "SELECT id FROM runs WHERE run_uuid IS NOT NULL AND (COALESCE(forwarded_end, 0) = 0 OR "
        "COALESCE(forwarded_steps, 0) < (SELECT COALESCE(MAX(ordinal), 0) FROM steps WHERE "
        "steps.run_id = runs.id)) ORDER BY id");
    // The ids are gathered first, because ForwardRun updates the table this query reads.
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

} // namespace Tollmark::Varnock::Runtime
