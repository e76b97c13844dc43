// Yield queries (by lot, station, procedure or limit) on a station's
// database and on a results server, with the same answers from both.
#include "runtime/forward/Yield.h"

#include "runtime/forward/ServerConnection.h"
#include "runtime/results/Database.h"
#include "runtime/results/Json.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunArchive.h"
#include "runtime/results/Verdict.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// A finished run as the yield needs it.
struct RunRow
{
    std::string uuid, dut, lot, station, procedure;
    double started = 0; // seconds since the epoch
    bool passed = false;
};

// The filter as SQL over runs `u` with its values, in the placeholder style
// of the backend ("?" or "$n").
struct Where
{
    std::string sql;
    std::vector<std::string> values;
};

Where WhereOf(const YieldFilter& filter, bool server)
{
    Where where{" WHERE u.finished IS NOT NULL", {}};
    const auto add = [&](const std::string& value, const char* condition)
    {
        if (value.empty())
            return;
        where.values.push_back(value);
        const auto placeholder = server ? "$" + std::to_string(where.values.size()) : "?";
        where.sql +=
            std::string(" AND ") + condition + placeholder +
            (server && std::string(condition).find("started") != std::string::npos ? "::timestamptz"
                                                                                   : "");
    };
    add(filter.procedure, "u.procedure = ");
    add(filter.dut, "u.dut = ");
    add(filter.lot, "u.lot = ");
    add(filter.station, "u.station = ");
    add(filter.since.empty() ? "" : NormalizedStamp(filter.since), "u.started >= ");
    add(filter.until.empty() ? "" : NormalizedStamp(filter.until), "u.started < ");
    return where;
}

const char* const kRunColumns = "u.run_uuid, COALESCE(u.dut, ''), COALESCE(u.lot, ''), "
                                "COALESCE(u.station, ''), COALESCE(u.procedure, ''), ";

std::string LimitSql(const char* join, const Where& where)
{
    return std::string(
               "SELECT r.name, COALESCE(r.unit, ''), r.low_limit, r.high_limit, COUNT(*), "
               "SUM(CASE WHEN r.verdict = 'pass' THEN 1 ELSE 0 END), MIN(r.number - r.low_limit), "
               "MIN(r.high_limit - r.number) FROM results r JOIN runs u ON ") +
           join + where.sql +
           " AND (r.low_limit IS NOT NULL OR r.high_limit IS NOT NULL) GROUP BY r.name, "
           "COALESCE(r.unit, ''), r.low_limit, r.high_limit";
}

std::optional<double> NumberOf(const std::optional<std::string>& text)
{
    return text ? ParseNumber(*text) : std::nullopt;
}

YieldReport Summarize(YieldBy by, std::vector<RunRow> runs, std::vector<LimitYield> limits)
{
    YieldReport report;
    report.by = by;
    if (by == YieldBy::Limit)
    {
        std::sort(limits.begin(), limits.end(),
                  [](const LimitYield& a, const LimitYield& b) {
                      return std::tie(a.name, a.unit, a.low, a.high) <
                             std::tie(b.name, b.unit, b.low, b.high);
                  });
        report.limits = std::move(limits);
        return report;
    }
    // Oldest first: a DUT's first run is its first-pass verdict, its last the final one.
    std::sort(runs.begin(), runs.end(),
              [](const RunRow& a, const RunRow& b)
              { return std::tie(a.started, a.uuid) < std::tie(b.started, b.uuid); });
    struct Dut
    {
        bool first = false, last = false;
    };
    std::map<std::string, std::pair<GroupYield, std::map<std::string, Dut>>> groups;
    for (const auto& run : runs)
    {
        const auto& key = by == YieldBy::Lot       ? run.lot
                          : by == YieldBy::Station ? run.station
                                                   : run.procedure;
        auto& [group, duts] = groups[key];
        group.group = key;
        ++group.runs;
        group.passedRuns += run.passed;
        const auto dut = run.dut.empty() ? "run " + run.uuid : run.dut;
        const auto found = duts.find(dut);
        if (found == duts.end())
            duts[dut] = {run.passed, run.passed};
        else
            found->second.last = run.passed;
    }
    for (auto& [key, entry] : groups)
    {
        auto& [group, duts] = entry;
        group.duts = static_cast<std::int64_t>(duts.size());
        for (const auto& [name, dut] : duts)
        {
            group.firstPassed += dut.first;
            group.finalPassed += dut.last;
        }
        report.groups.push_back(group);
    }
    return report;
}

std::string Percent(std::int64_t part, std::int64_t whole)
{
    if (whole == 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%",
                  100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string Ratio(std::int64_t part, std::int64_t whole)
{
    return whole == 0 ? "" : FormatNumber(static_cast<double>(part) / static_cast<double>(whole));
}

std::string Optional(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
}

const char* ByName(YieldBy by)
{
    switch (by)
    {
    case YieldBy::Lot:
        return "lot";
    case YieldBy::Station:
        return "station";
    case YieldBy::Procedure:
        return "procedure";
    case YieldBy::Limit:
        return "limit";
    }
    return "lot";
}

} // namespace

std::string NormalizedStamp(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0, millis = 0;
    const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed);
    if (fields < 3)
        throw std::runtime_error("\"" + text +
                                 "\" is not a time (give 2027-01-04 or 2027-01-04T10:00:00)");
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty())
    {
        int more = 0;
        if (std::sscanf(rest.c_str(), "T%2d:%2d:%2d%n", &hour, &minute, &second, &more) < 3 &&
            std::sscanf(rest.c_str(), " %2d:%2d:%2d%n", &hour, &minute, &second, &more) < 3)
            throw std::runtime_error("\"" + text +
                                     "\" is not a time (give 2027-01-04 or 2027-01-04T10:00:00)");
        rest = rest.substr(static_cast<std::size_t>(more));
        if (!rest.empty() && rest[0] == '.')
        {
            std::size_t digits = 1;
            for (int scale = 100;
                 digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]));
                 ++digits, scale /= 10)
                millis += (rest[digits] - '0') * scale;
            rest = rest.substr(digits);
        }
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    auto seconds = timegm(&parts);
    if (!rest.empty() && rest != "Z")
    {
        int offsetHours = 0, offsetMinutes = 0;
        if ((rest[0] != '+' && rest[0] != '-') ||
            std::sscanf(rest.c_str() + 1, "%2d:%2d", &offsetHours, &offsetMinutes) < 1)
            throw std::runtime_error("\"" + text + "\": the offset is not +hh:mm or -hh:mm");
        seconds -= (rest[0] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    }
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char out[96];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03d+00:00", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return out;
}

YieldReport YieldOf(Database& station, YieldBy by, const YieldFilter& filter)
{
    const auto where = WhereOf(filter, false);
    const auto bind = [&](Statement& query)
    {
        for (const auto& value : where.values)
            query.Bind(value);
    };
    std::vector<RunRow> runs;
    std::vector<LimitYield> limits;
    if (by == YieldBy::Limit)
    {
        auto& query = station.Prepare(LimitSql("r.run_id = u.id", where));
        bind(query);
        while (query.Step())
            limits.push_back({query.Text(0), query.Text(1), query.Real(2), query.Real(3),
                              query.Int(4), query.Int(5), query.Real(6), query.Real(7)});
    }
    else
    {
        auto& query = station.Prepare(std::string("SELECT ") + kRunColumns +
                                      "u.started, u.verdict FROM runs u" + where.sql);
        bind(query);
        while (query.Step())
            runs.push_back({query.Text(0), query.Text(1), query.Text(2), query.Text(3),
                            query.Text(4),
                            SecondsBetween("1970-01-01T00:00:00+00:00", query.Text(5)).value_or(0),
                            query.Text(6) == "pass"});
    }
    return Summarize(by, std::move(runs), std::move(limits));
}

YieldReport YieldOf(ServerConnection& server, YieldBy by, const YieldFilter& filter)
{
    const auto where = WhereOf(filter, true);
    const std::vector<std::optional<std::string>> values(where.values.begin(), where.values.end());
    std::vector<RunRow> runs;
    std::vector<LimitYield> limits;
    // Numbers as text that reads back to the same double.
    server.Execute("SET extra_float_digits = 3");
    if (by == YieldBy::Limit)
        for (const auto& row : server.Query(LimitSql("r.run_uuid = u.run_uuid", where), values))
            limits.push_back({row[0].value_or(""), row[1].value_or(""), NumberOf(row[2]),
                              NumberOf(row[3]), std::stoll(row[4].value_or("0")),
                              std::stoll(row[5].value_or("0")), NumberOf(row[6]),
                              NumberOf(row[7])});
    else
        for (const auto& row : server.Query(
                 std::string("SELECT ") + kRunColumns +
                     "EXTRACT(EPOCH FROM u.started)::float8, u.verdict FROM runs u" + where.sql,
                 values))
            runs.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or(""),
                            row[3].value_or(""), row[4].value_or(""), NumberOf(row[5]).value_or(0),
                            row[6].value_or("") == "pass"});
    return Summarize(by, std::move(runs), std::move(limits));
}

std::string YieldText(const YieldReport& report)
{
    std::string out;
    char line[512];
    if (report.by == YieldBy::Limit)
    {
        std::snprintf(line, sizeof line, "%-32s %-8s %12s %12s %9s %9s %9s %14s %14s\n", "limit",
                      "unit", "low", "high", "results", "passed", "rate", "worst low",
                      "worst high");
        out += line;
        for (const auto& l : report.limits)
        {
            std::snprintf(line, sizeof line, "%-32s %-8s %12s %12s %9lld %9lld %9s %14s %14s\n",
                          l.name.c_str(), l.unit.c_str(), Optional(l.low).c_str(),
                          Optional(l.high).c_str(), static_cast<long long>(l.results),
                          static_cast<long long>(l.passed), Percent(l.passed, l.results).c_str(),
                          Optional(l.worstLowMargin).c_str(), Optional(l.worstHighMargin).c_str());
            out += line;
        }
        return out;
    }
    std::snprintf(line, sizeof line, "%-24s %8s %8s %8s %12s %12s\n", ByName(report.by), "runs",
                  "passed", "duts", "first-pass", "final");
    out += line;
    for (const auto& g : report.groups)
    {
        std::snprintf(line, sizeof line, "%-24s %8lld %8lld %8lld %12s %12s\n",
                      g.group.empty() ? "(none)" : g.group.c_str(), static_cast<long long>(g.runs),
                      static_cast<long long>(g.passedRuns), static_cast<long long>(g.duts),
                      Percent(g.firstPassed, g.duts).c_str(),
                      Percent(g.finalPassed, g.duts).c_str());
        out += line;
    }
    return out;
}

std::string YieldCsv(const YieldReport& report)
{
    std::string out;
    if (report.by == YieldBy::Limit)
    {
        out = "limit,unit,low_limit,high_limit,results,passed,pass_rate,worst_low_margin,"
              "worst_high_margin\n";
        for (const auto& l : report.limits)
            out += CsvField(l.name) + ',' + CsvField(l.unit) + ',' + Optional(l.low) + ',' +
                   Optional(l.high) + ',' + std::to_string(l.results) + ',' +
                   std::to_string(l.passed) + ',' + Ratio(l.passed, l.results) + ',' +
                   Optional(l.worstLowMargin) + ',' + Optional(l.worstHighMargin) + '\n';
        return out;
    }
    out = std::string(ByName(report.by)) +
          ",runs,passed_runs,duts,first_pass_duts,first_pass_yield,final_pass_duts,final_yield\n";
    for (const auto& g : report.groups)
        out += CsvField(g.group) + ',' + std::to_string(g.runs) + ',' +
               std::to_string(g.passedRuns) + ',' + std::to_string(g.duts) + ',' +
               std::to_string(g.firstPassed) + ',' + Ratio(g.firstPassed, g.duts) + ',' +
               std::to_string(g.finalPassed) + ',' + Ratio(g.finalPassed, g.duts) + '\n';
    return out;
}

std::string YieldJson(const YieldReport& report)
{
    const auto number = [](const std::optional<double>& value)
    { return value ? FormatNumber(*value) : std::string("null"); };
    const auto ratio = [](std::int64_t part, std::int64_t whole)
    {
        return whole == 0 ? std::string("null")
                          : FormatNumber(static_cast<double>(part) / static_cast<double>(whole));
    };
    std::string out = std::string("{\"by\": \"") + ByName(report.by) + "\", \"";
    if (report.by == YieldBy::Limit)
    {
        out += "limits\": [";
        for (std::size_t i = 0; i < report.limits.size(); ++i)
        {
            const auto& l = report.limits[i];
            out += std::string(i ? ",\n" : "\n") + "{\"limit\": " + JsonString(l.name) +
                   ", \"unit\": " + JsonString(l.unit) + ", \"low_limit\": " + number(l.low) +
                   ", \"high_limit\": " + number(l.high) +
                   ", \"results\": " + std::to_string(l.results) +
                   ", \"passed\": " + std::to_string(l.passed) +
                   ", \"pass_rate\": " + ratio(l.passed, l.results) +
                   ", \"worst_low_margin\": " + number(l.worstLowMargin) +
                   ", \"worst_high_margin\": " + number(l.worstHighMargin) + "}";
        }
        return out + "\n]}\n";
    }
    out += "groups\": [";
    for (std::size_t i = 0; i < report.groups.size(); ++i)
    {
        const auto& g = report.groups[i];
        out += std::string(i ? ",\n" : "\n") + "{\"" + ByName(report.by) +
               "\": " + JsonString(g.group) + ", \"runs\": " + std::to_string(g.runs) +
               ", \"passed_runs\": " + std::to_string(g.passedRuns) +
               ", \"duts\": " + std::to_string(g.duts) +
               ", \"first_pass_duts\": " + std::to_string(g.firstPassed) +
               ", \"first_pass_yield\": " + ratio(g.firstPassed, g.duts) +
               ", \"final_pass_duts\": " + std::to_string(g.finalPassed) +
               ", \"final_yield\": " + ratio(g.finalPassed, g.duts) + "}";
    }
    return out + "\n]}\n";
}

} // namespace Tollmark::Varnock::Runtime
