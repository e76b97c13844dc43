#include "runtime/results/RunArchive.h"

#include "runtime/results/Schema.h"
#include "runtime/results/StepJournal.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace Tollmark::Varnock::Runtime
{
namespace
{

const char* const kRunColumns = "SELECT id, procedure, file, folder, started, finished, "
                                "exit_status, summary, verdict, station, operator, dut, "
                                "loop_units, run_uuid, lot, versions, procedure_sha256 FROM runs";

// The local time at the start of a stamp's hour, in seconds since the epoch.
// mktime reads the zone's rules again on every call (a stat of the zone
// file), and a run's report asks for two stamps a step; the stamps of a run
// share their hours, and zones change their offset on the hour.
double HourStartOf(const std::tm& parts)
{
    struct Hour
    {
        int year = -1, month = -1, day = -1, hour = -1;
        double start = 0;
    };
    thread_local Hour last;
    if (parts.tm_year != last.year || parts.tm_mon != last.month || parts.tm_mday != last.day ||
        parts.tm_hour != last.hour)
    {
        std::tm hour = parts;
        hour.tm_min = 0;
        hour.tm_sec = 0;
        hour.tm_isdst = -1;
        last = {parts.tm_year, parts.tm_mon, parts.tm_mday, parts.tm_hour,
                static_cast<double>(std::mktime(&hour))};
    }
    return last.start;
}

// A stamp with an offset (+00:00, -05:00 or Z after the seconds) is an
// instant; one without is the station's local time (what earlier versions wrote).
std::optional<double> SecondsOf(const std::string& stamp)
{
    std::tm parts{};
    int consumed = 0;
    if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) < 6)
        return std::nullopt;
    double fraction = 0;
    std::size_t at = static_cast<std::size_t>(consumed);
    if (at < stamp.size() && stamp[at] == '.')
    {
        double scale = 0.1;
        for (++at; at < stamp.size() && std::isdigit(static_cast<unsigned char>(stamp[at])); ++at)
        {
            fraction += (stamp[at] - '0') * scale;
            scale /= 10;
        }
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    if (at < stamp.size() && (stamp[at] == 'Z' || stamp[at] == '+' || stamp[at] == '-'))
    {
        int hours = 0, minutes = 0;
        if (stamp[at] != 'Z' && std::sscanf(stamp.c_str() + at + 1, "%d:%d", &hours, &minutes) < 1)
            return std::nullopt;
        const int offset = (stamp[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        return static_cast<double>(timegm(&parts)) - offset + fraction;
    }
    return HourStartOf(parts) + parts.tm_min * 60.0 + parts.tm_sec + fraction;
}

} // namespace

std::optional<double> SecondsBetween(const std::string& from, const std::string& to)
{
    const auto a = SecondsOf(from);
    const auto b = SecondsOf(to);
    if (!a || !b)
        return std::nullopt;
    return *b - *a;
}

namespace
{

std::chrono::milliseconds readerQueryLimit = kDefaultQueryLimit;

// Reading never makes a database where there is none.
const std::filesystem::path& Existing(const std::filesystem::path& database)
{
    if (!std::filesystem::exists(database))
        throw DatabaseError("no results database " + database.string());
    return database;
}

} // namespace

void SetReaderQueryLimit(std::chrono::milliseconds limit)
{
    readerQueryLimit = limit;
}

RunArchive::RunArchive(const std::filesystem::path& database)
    : db_(Existing(database), Database::Mode::ReadWrite)
{
    db_.LimitStatementTime(readerQueryLimit);
    PrepareSchema(db_);
    RecoverJournals(db_); // the steps of a killed run are read with the others
}

std::vector<ArchivedRun> RunArchive::ReadRuns(const std::string& where,
                                              std::optional<std::int64_t> id)
{
    auto& query = db_.Prepare(std::string(kRunColumns) + where);
    if (id)
        query.Bind(*id);
    std::vector<ArchivedRun> runs;
    while (query.Step())
    {
        ArchivedRun run;
        run.id = query.Int(0);
        run.procedure = query.Text(1);
        run.file = query.Text(2);
        run.folder = query.Text(3);
        run.started = query.Text(4);
        run.finished = query.Text(5);
        if (!query.IsNull(6))
            run.exitStatus = query.Int(6);
        run.summary = query.Text(7);
        run.verdict = query.Text(8);
        run.station = query.Text(9);
        run.operatorName = query.Text(10);
        run.dut = query.Text(11);
        run.loopUnits = query.Text(12);
        run.runUuid = query.Text(13);
        run.lot = query.Text(14);
        run.versions = query.Text(15);
        run.procedureSha256 = query.Text(16);
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<ArchivedRun> RunArchive::Runs()
{
    return ReadRuns(" ORDER BY id", std::nullopt);
}

std::optional<ArchivedRun> RunArchive::Run(std::int64_t id)
{
    auto runs = ReadRuns(" WHERE id = ?", id);
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::optional<ArchivedRun> RunArchive::LastRun()
{
    auto runs = ReadRuns(" ORDER BY id DESC LIMIT 1", std::nullopt);
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::optional<ArchivedRun> RunArchive::RunOfFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto wanted = std::filesystem::weakly_canonical(std::filesystem::absolute(folder), error);
    for (auto& run : Runs())
    {
        const auto path = std::filesystem::weakly_canonical(run.folder, error);
        if (path == wanted)
            return run;
    }
    return std::nullopt;
}

void RunArchive::EachStep(std::int64_t run, const std::function<bool(const ArchivedStep&)>& visit)
{
    auto& query = db_.Prepare(
        "SELECT id, step_index, description, function, repetition, test_step_id, loop_number, "
        "loop_values, block, started, finished, outcome, message, parameters, reply, verdict, "
        "label FROM steps WHERE run_id = ? ORDER BY step_index, id");
    query.Bind(run);
    ArchivedStep s;
    while (query.Step())
    {
        s.id = query.Int(0);
        s.index = query.Int(1);
        s.description = query.Text(2);
        s.function = query.Text(3);
        s.repetition = query.Int(4);
        s.testStepId = query.Int(5);
        s.loopNumber = query.Int(6);
        s.loopValues = query.Text(7);
        s.block = query.Text(8);
        s.started = query.Text(9);
        s.finished = query.Text(10);
        s.outcome = query.Text(11);
        s.message = query.Text(12);
        s.parameters = query.Text(13);
        s.reply = query.Text(14);
        s.verdict = query.Text(15);
        s.label = query.Text(16);
        if (!visit(s))
        {
            query.Stop(); // the rest unread, the statement ready for its next use
            return;
        }
    }
}

void RunArchive::EachResult(std::int64_t run, ResultOrder order,
                            const std::function<bool(const ArchivedResult&)>& visit)
{
    static const std::string kColumns =
        "SELECT r.id, r.step_id, r.time, r.repetition, r.test_step_id, r.loop_number, "
        "r.loop_values, r.block, r.result_tag, r.kind, r.name, r.unit, r.value, r.number, "
        "r.low_limit, r.high_limit, r.verdict, r.reason, s.step_index, s.description, s.label, "
        "CASE WHEN r.kind = 'reply' THEN s.reply END FROM results r LEFT JOIN steps s ON s.id = "
        "r.step_id WHERE r.run_id = ?";
    static const std::string kLooped = " AND r.number IS NOT NULL AND r.loop_values <> '' ";
    auto& query =
        db_.Prepare(order == ResultOrder::ById ? kColumns + " ORDER BY r.id"
                    : order == ResultOrder::ByPlotGroup
                        ? kColumns + kLooped + "ORDER BY r.block, r.test_step_id, r.name, r.id"
                        : kColumns + " AND r.number IS NOT NULL "
                                     "ORDER BY r.block, r.name, r.test_step_id, r.id");
    query.Bind(run);
    ArchivedResult r;
    while (query.Step())
    {
        r.id = query.Int(0);
        r.stepId = query.Int(1);
        r.time = query.Text(2);
        r.repetition = query.Int(3);
        r.testStepId = query.Int(4);
        r.loopNumber = query.Int(5);
        r.loopValues = query.Text(6);
        r.block = query.Text(7);
        r.resultTag = query.Text(8);
        r.kind = query.Text(9);
        r.name = query.Text(10);
        r.unit = query.Text(11);
        r.value = query.Text(12);
        r.number = query.Real(13);
        r.low = query.Real(14);
        r.high = query.Real(15);
        r.verdict = query.Text(16);
        r.reason = query.Text(17);
        r.stepIndex = query.IsNull(18) ? std::nullopt : std::optional(query.Int(18));
        r.stepDescription = query.Text(19);
        r.stepLabel = query.Text(20);
        r.stepReply = query.Text(21);
        if (!visit(r))
        {
            query.Stop();
            return;
        }
    }
}

void RunArchive::EachTrace(std::int64_t run, const std::function<bool(const ArchivedTrace&)>& visit,
                           bool byName)
{
    auto& query = db_.Prepare(std::string("SELECT id, step_id, time, name, file, content FROM "
                                          "traces WHERE run_id = ? ORDER BY ") +
                              (byName ? "name, id" : "id"));
    query.Bind(run);
    while (query.Step())
        if (!visit({query.Int(0), query.Int(1), query.Text(2), query.Text(3), query.Text(4),
                    query.Text(5)}))
        {
            query.Stop();
            return;
        }
}

std::int64_t RunArchive::CountResults(std::int64_t run)
{
    auto& query = db_.Prepare("SELECT count(*) FROM results WHERE run_id = ?");
    query.Bind(run);
    std::int64_t count = 0;
    while (query.Step())
        count = query.Int(0);
    return count;
}

std::vector<ArchivedStep> RunArchive::Steps(std::int64_t run)
{
    std::vector<ArchivedStep> steps;
    EachStep(run,
             [&](const ArchivedStep& s)
             {
                 steps.push_back(s);
                 return true;
             });
    return steps;
}

std::vector<ArchivedResult> RunArchive::Results(std::int64_t run)
{
    std::vector<ArchivedResult> results;
    EachResult(run, ResultOrder::ById,
               [&](const ArchivedResult& r)
               {
                   results.push_back(r);
                   return true;
               });
    return results;
}

std::vector<ArchivedTrace> RunArchive::Traces(std::int64_t run)
{
    std::vector<ArchivedTrace> traces;
    EachTrace(run,
              [&](const ArchivedTrace& t)
              {
                  traces.push_back(t);
                  return true;
              });
    return traces;
}

LocatedRun LocateRun(const std::filesystem::path& runFolder)
{
    if (!std::filesystem::is_directory(runFolder))
        throw std::runtime_error(runFolder.string() + ": no such run folder");
    auto folder = std::filesystem::absolute(runFolder).lexically_normal();
    if (folder.filename().empty()) // "run/" names the folder too
        folder = folder.parent_path();
    const auto database = folder.parent_path() / "varnock.sqlite";
    if (!std::filesystem::exists(database))
        throw std::runtime_error(runFolder.string() + ": no results database beside it (" +
                                 database.string() + ")");
    RunArchive archive(database);
    const auto run = archive.RunOfFolder(runFolder);
    if (!run)
        throw std::runtime_error(runFolder.string() + ": " + database.string() +
                                 " has no run with this folder");
    return {database, run->id};
}

} // namespace Tollmark::Varnock::Runtime
