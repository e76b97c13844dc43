#pragma once

// How long the passed steps of one description took in the latest run of
// varnock-run in its results database (the run just made, whatever ran
// before it there): from the first one's start to the last one's end (times
// of millisecond resolution); or from the start of the first step after
// `leftOut` of them, when the first ones do work once that the figure is not
// about.

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Tollmark::Varnock::Bench
{

inline double SecondsOf(const std::string& timestamp) // 2026-12-22T15:04:05.123, local time
{
    std::tm tm{};
    const char* rest = ::strptime(timestamp.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    if (!rest)
        throw std::runtime_error("bad timestamp " + timestamp);
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) + std::atof(rest);
}

// Throws unless exactly `expectedSteps` such steps passed (the ones left out
// among them).
inline double StepSpanSeconds(const std::filesystem::path& database, const std::string& description,
                              int expectedSteps, int leftOut = 0)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + database.string());
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "WITH passed AS (SELECT step_index, started, finished FROM steps "
                       "WHERE description = ?1 AND outcome = 'passed' "
                       "AND run_id = (SELECT max(id) FROM runs)) "
                       "SELECT (SELECT started FROM passed ORDER BY step_index LIMIT 1 OFFSET ?2), "
                       "max(finished), count(*) FROM passed",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, description.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 2, leftOut);
    double span = 0;
    int count = 0;
    if (statement && sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
    {
        span = SecondsOf(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))) -
               SecondsOf(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        count = sqlite3_column_int(statement, 2);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (count != expectedSteps)
        throw std::runtime_error("the run passed " + std::to_string(count) + " of " +
                                 std::to_string(expectedSteps) + " " + description + " steps");
    return span;
}

} // namespace Tollmark::Varnock::Bench
