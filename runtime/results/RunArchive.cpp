// Reading a station's results database back, read-only: its runs, steps,
// results and traces, whole or row by row, and the run of a run folder.
#include "runtime/results/RunArchive.h"

#include "runtime/results/ArchiveColumns.h"
#include "runtime/results/Schema.h"
#include "runtime/results/StepJournal.h"

#include <iostream>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// The local time at the start of a stamp's hour, in seconds since the epoch.
// mktime reads the zone's rules again on every call (a stat of the zone
// file), and a run's report asks for two stamps a step; the stamps of a run
// share their hours, and zones change their offset on the hour.
double HourStartOf(const std::tm& parts)
{
    // The last hour looked up and its start. The -1 fields match no ordinary stamp, so the first
    // call works out its hour instead of returning the 0 in start.
    struct Hour
    {
        int year = -1, month = -1, day = -1, hour = -1;
        double start = 0;
    };
    // One entry per thread, so it needs no lock. Only the latest hour is kept: stamps that
    // alternate between two hours call mktime each time.
    thread_local Hour last;
    if (parts.tm_year != last.year || parts.tm_mon != last.month || parts.tm_mday != last.day ||
        parts.tm_hour != last.hour)
    {
        std::tm hour = parts;
        hour.tm_min = 0;
        hour.tm_sec = 0;
        // Lets mktime decide whether summer time holds at that hour. The parsed parts carry 0
        // here, which would claim standard time and could shift a summer stamp by an hour.
        hour.tm_isdst = -1;
        // The key is taken from parts, not from the copy, because mktime may rewrite the fields of
        // the tm it is given.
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
    // %n stores how many characters were read and does not count in the return value, so 6 means
    // the date and time were all there. For 2026-12-22T15:04:05.123+00:00 consumed is 19, the
    // index of the dot. An empty stamp fails here and gives nothing.
    if (std::sscanf(stamp.c_str(), "%d-%d-%dT%d:%d:%d%n", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &consumed) < 6)
        return std::nullopt;
    double fraction = 0;
    std::size_t at = static_cast<std::size_t>(consumed);
    if (at < stamp.size() && stamp[at] == '.')
    {
        // Each digit weighs a tenth of the one before: .123 adds 0.1, 0.02 and 0.003. Any number
        // of digits is accepted, and at ends on the first character after them.
        double scale = 0.1;
        for (++at; at < stamp.size() && std::isdigit(static_cast<unsigned char>(stamp[at])); ++at)
        {
            fraction += (stamp[at] - '0') * scale;
            scale /= 10;
        }
    }
    // A tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    if (at < stamp.size() && (stamp[at] == 'Z' || stamp[at] == '+' || stamp[at] == '-'))
    {
        int hours = 0, minutes = 0;
        // Z leaves both at zero. Only the hours are required: +05 reads as +05:00. The sign is
        // skipped here and applied to hours and minutes together below.
        if (stamp[at] != 'Z' && std::sscanf(stamp.c_str() + at + 1, "%d:%d", &hours, &minutes) < 1)
            return std::nullopt;
        const int offset = (stamp[at] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
        // timegm takes the fields as UTC, so the station's zone plays no part. Subtracting the
        // offset gives the instant: 15:04 at -05:00 has offset -18000 and becomes 20:04 UTC.
        return static_cast<double>(timegm(&parts)) - offset + fraction;
    }
    // Minutes and seconds are added to the cached hour: 15:04:05.123 is the start of 15:00 plus
    // 245.123 seconds.
    return HourStartOf(parts) + parts.tm_min * 60.0 + parts.tm_sec + fraction;
}

} // namespace

// Both stamps become seconds since the epoch first, so their offsets may differ: from
// 10:00:00+00:00 to 12:00:30+01:00 is 3630 seconds. The result is negative when `to` is the
// earlier one.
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
    // Runs in the constructor's initializer list, so a missing file throws before db_ is opened.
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
    : db_(Existing(database), Database::Mode::ReadOnly)
{
    // Set before the schema check, so that statements run by the check fall under the limit too.
    // An archive takes the limit once, here; a later SetReaderQueryLimit does not reach it.
    db_.LimitStatementTime(readerQueryLimit);
    // A reader never writes: an earlier schema is not migrated here, and the
    // steps a killed run left in its journal are taken in by the station's
    // next run or `db migrate --db`; the reader says so.
    RequireReadableSchema(db_);
    // Leftover journals only cause a warning on stderr, and the archive stays usable. The first is
    // named as an example.
    const auto left = EndedJournals(db_.File());
    if (!left.empty())
        std::cerr << "varnock-run: warning: " << left.size()
                  << " journal(s) of runs that ended without storing all their steps lie "
                     "beside "
                  << db_.File().string() << " (" << left.front().filename().string()
                  << (left.size() > 1 ? ", ..." : "")
                  << "); those steps are not shown until `varnock-run db migrate --db "
                  << db_.File().string() << "` or the station's next run takes them in\n";
}

// `where` is pasted into the SQL as it stands, so it must begin with a space and hold fixed text
// only. A value goes through the placeholder: pass `id` exactly when `where` has one.
std::vector<ArchivedRun> RunArchive::ReadRuns(const std::string& where,
                                              std::optional<std::int64_t> id)
{
    auto& query = db_.Prepare("SELECT " + SelectList(kRunColumns, false) + " FROM runs" + where);
    if (id)
        query.Bind(*id);
    std::vector<ArchivedRun> runs;
    // The select list and FillRow use the same column table, which keeps the columns and the
    // fields they fill in step.
    while (query.Step())
        FillRow(runs.emplace_back(), kRunColumns, query);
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
    // The last run is the one with the highest id, whatever its start time says.
    auto runs = ReadRuns(" ORDER BY id DESC LIMIT 1", std::nullopt);
    if (runs.empty())
        return std::nullopt;
    return runs.front();
}

std::optional<ArchivedRun> RunArchive::RunOfFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    // Resolves links and dot parts but does not require the path to exist, so a recorded run whose
    // folder is gone does not stop the search. With several matches the lowest id wins, as Runs()
    // sorts by id.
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
    static const std::string kSql = "SELECT " + SelectList(kStepColumns, false) +
                                    " FROM steps s WHERE s.run_id = ? ORDER BY s.step_index, s.id";
    auto& query = db_.Prepare(kSql);
    query.Bind(run);
    // One object is refilled for every row, so a visitor must copy what it wants to keep.
    ArchivedStep s;
    while (query.Step())
    {
        FillRow(s, kStepColumns, query);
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
    // The LEFT JOIN keeps results that belong to no step, such as those of the whole run.
    static const std::string kColumns = "SELECT " + SelectList(kResultColumns, false) +
                                        " FROM results r LEFT JOIN steps s ON s.id = r.step_id "
                                        "WHERE r.run_id = ?";
    static const std::string kLooped = " AND r.number IS NOT NULL AND r.loop_values <> '' ";
    // The two numeric orders differ in which key comes first. With steps 1 and 2 each logging Gain
    // and Power in one block, ByPlotGroup gives 1 Gain, 1 Power, 2 Gain, 2 Power; the other gives
    // Gain 1, Gain 2, Power 1, Power 2. The closing r.id keeps equal keys in id order.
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
        FillRow(r, kResultColumns, query);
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
    static const std::string kSql = "SELECT " + SelectList(kTraceColumns, false) +
                                    " FROM traces t WHERE t.run_id = ? ORDER BY ";
    auto& query = db_.Prepare(kSql + (byName ? "t.name, t.id" : "t.id"));
    query.Bind(run);
    ArchivedTrace t;
    while (query.Step())
    {
        FillRow(t, kTraceColumns, query);
        if (!visit(t))
        {
            query.Stop();
            return;
        }
    }
}

std::int64_t RunArchive::CountResults(std::int64_t run)
{
    auto& query = db_.Prepare("SELECT count(*) FROM results WHERE run_id = ?");
    query.Bind(run);
    std::int64_t count = 0;
    // The count comes as a single row; looping until Step() returns false runs the statement to
    // its end. A run without results gives 0.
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
    // After normalising, a trailing slash leaves an empty last component. Without this step
    // parent_path() would give the run folder itself, and the database would be sought inside it
    // instead of beside it.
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
    // Only the path and id go back; the archive opened here closes on return, so a caller opens
    // its own.
    return {database, run->id};
}

} // namespace Tollmark::Varnock::Runtime
