#include "runtime/ResultsCommands.h"

#include "runtime/Runner.h"
#include "runtime/forward/ServerArchive.h"
#include "runtime/forward/ServerReport.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/results/Json.h"
#include "runtime/results/Report.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunArchive.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

namespace Varnock::Runtime
{
namespace
{

// Parses a command line; a parse error or --help ends the command.
std::optional<int> Parse(CLI::App& app, int argc, char** argv)
{
    try
    {
        app.parse(argc, argv);
        return std::nullopt;
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : kRunSetupError;
    }
}

std::string Optional(const std::optional<double>& value)
{
    return value ? FormatNumber(*value) : "";
}

std::string JsonNumber(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? FormatNumber(*value) : "null";
}

std::string JsonInt(std::int64_t value)
{
    return std::to_string(value);
}

// A stored JSON object text, or {} when the column is empty (an older run).
std::string JsonRaw(const std::string& text)
{
    return text.empty() ? "{}" : text;
}

std::string ResultJson(const ArchivedResult& r)
{
    return "{\"id\": " + JsonInt(r.id) + ", \"time\": " + JsonString(r.time) +
           ", \"repetition\": " + JsonInt(r.repetition) +
           ", \"test_step_id\": " + JsonInt(r.testStepId) +
           ", \"loop_number\": " + JsonInt(r.loopNumber) +
           ", \"loop_values\": " + JsonString(r.loopValues) +
           ", \"block\": " + JsonString(r.block) + ", \"result_tag\": " + JsonString(r.resultTag) +
           ", \"kind\": " + JsonString(r.kind) + ", \"name\": " + JsonString(r.name) +
           ", \"unit\": " + JsonString(r.unit) + ", \"value\": " + JsonString(r.value) +
           ", \"number\": " + JsonNumber(r.number) + ", \"low_limit\": " + JsonNumber(r.low) +
           ", \"high_limit\": " + JsonNumber(r.high) + ", \"verdict\": " + JsonString(r.verdict) +
           ", \"reason\": " + JsonString(r.reason) + "}";
}

template <typename Archive> void PrintJson(Archive& archive, const std::vector<ArchivedRun>& runs)
{
    std::cout << "{\"runs\": [";
    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        const auto& run = runs[i];
        std::cout << (i ? ",\n" : "\n") << "{\"id\": " << run.id
                  << ", \"procedure\": " << JsonString(run.procedure)
                  << ", \"file\": " << JsonString(run.file)
                  << ", \"folder\": " << JsonString(run.folder)
                  << ", \"started\": " << JsonString(run.started)
                  << ", \"finished\": " << JsonString(run.finished)
                  << ", \"exit_status\": " << (run.exitStatus ? JsonInt(*run.exitStatus) : "null")
                  << ", \"summary\": " << JsonString(run.summary)
                  << ", \"verdict\": " << JsonString(run.verdict)
                  << ", \"station\": " << JsonString(run.station)
                  << ", \"operator\": " << JsonString(run.operatorName)
                  << ", \"dut\": " << JsonString(run.dut) << ", \"lot\": " << JsonString(run.lot)
                  << ", \"run_uuid\": " << JsonString(run.runUuid) << ", \"steps\": [";
        const auto results = archive.Results(run.id);
        std::map<std::int64_t, std::vector<const ArchivedResult*>> byStep;
        for (const auto& r : results)
            byStep[r.stepId].push_back(&r);
        const auto steps = archive.Steps(run.id);
        for (std::size_t s = 0; s < steps.size(); ++s)
        {
            const auto& step = steps[s];
            std::cout << (s ? ",\n" : "\n") << " {\"id\": " << step.id
                      << ", \"step_index\": " << step.index
                      << ", \"description\": " << JsonString(step.description)
                      << ", \"function\": " << JsonString(step.function)
                      << ", \"block\": " << JsonString(step.block)
                      << ", \"repetition\": " << step.repetition
                      << ", \"test_step_id\": " << step.testStepId
                      << ", \"loop_number\": " << step.loopNumber
                      << ", \"loop_values\": " << JsonString(step.loopValues)
                      << ", \"started\": " << JsonString(step.started)
                      << ", \"finished\": " << JsonString(step.finished)
                      << ", \"outcome\": " << JsonString(step.outcome)
                      << ", \"message\": " << JsonString(step.message)
                      << ", \"verdict\": " << JsonString(step.verdict)
                      << ", \"parameters\": " << JsonRaw(step.parameters)
                      << ", \"reply\": " << JsonRaw(step.reply) << ", \"results\": [";
            const auto& rows = byStep[step.id];
            for (std::size_t r = 0; r < rows.size(); ++r)
                std::cout << (r ? ", " : "") << ResultJson(*rows[r]);
            std::cout << "]}";
        }
        // Results of no step: limits whose result never came.
        std::cout << "], \"results\": [";
        const auto& loose = byStep[0];
        for (std::size_t r = 0; r < loose.size(); ++r)
            std::cout << (r ? ", " : "") << ResultJson(*loose[r]);
        std::cout << "]}";
    }
    std::cout << "\n]}\n";
}

template <typename Archive> void PrintCsv(Archive& archive, const std::vector<ArchivedRun>& runs)
{
    std::cout << "run_id,procedure,step_index,description,time,repetition,step_id,loop_number,"
                 "loop_values,block,result_tag,kind,name,unit,value,low_limit,high_limit,"
                 "verdict\n";
    for (const auto& run : runs)
    {
        std::map<std::int64_t, const ArchivedStep*> byId;
        const auto steps = archive.Steps(run.id);
        for (const auto& s : steps)
            byId[s.id] = &s;
        for (const auto& r : archive.Results(run.id))
        {
            const auto step = byId.find(r.stepId);
            std::cout << run.id << ',' << CsvField(run.procedure) << ','
                      << (step == byId.end() ? "" : std::to_string(step->second->index)) << ','
                      << CsvField(step == byId.end() ? "" : step->second->description) << ','
                      << r.time << ',' << r.repetition << ',' << r.testStepId << ',' << r.loopNumber
                      << ',' << CsvField(r.loopValues) << ',' << CsvField(r.block) << ','
                      << CsvField(r.resultTag) << ',' << CsvField(r.kind) << ',' << CsvField(r.name)
                      << ',' << CsvField(r.unit) << ',' << CsvField(r.value) << ','
                      << Optional(r.low) << ',' << Optional(r.high) << ',' << r.verdict << '\n';
        }
    }
}

template <typename Archive>
void PrintText(Archive& archive, const std::vector<ArchivedRun>& runs, bool detailed)
{
    for (const auto& run : runs)
    {
        std::printf("run %lld  %s  %s  %s  exit %s  %s\n", static_cast<long long>(run.id),
                    run.procedure.c_str(), run.started.c_str(),
                    run.verdict.empty() ? "-" : run.verdict.c_str(),
                    run.exitStatus ? std::to_string(*run.exitStatus).c_str() : "-",
                    run.summary.c_str());
        if (!detailed)
            continue;
        std::printf("  folder: %s\n", run.folder.c_str());
        for (const auto& step : archive.Steps(run.id))
            std::printf("  step %lld  %-40s %-8s %s%s%s\n", static_cast<long long>(step.index),
                        step.description.c_str(), step.outcome.c_str(), step.verdict.c_str(),
                        step.message.empty() ? "" : "  ", step.message.c_str());
        for (const auto& r : archive.Results(run.id))
            std::printf("  %-10s %-30s %s %s%s%s\n", r.verdict.empty() ? "-" : r.verdict.c_str(),
                        (r.name + (r.loopValues.empty() ? "" : " (" + r.loopValues + ")")).c_str(),
                        r.value.empty() ? "(none)" : r.value.c_str(), r.unit.c_str(),
                        r.low || r.high ? ", limits " : "",
                        r.low || r.high ? DescribeLimits(r.low, r.high, r.unit).c_str() : "");
    }
}

// A run named on the command line: a run folder, or a run id of `database`.
struct NamedRun
{
    std::filesystem::path database;
    std::int64_t id = 0;
};

NamedRun Resolve(const std::string& text, const std::filesystem::path& database)
{
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return {database, std::stoll(text)};
    const auto located = LocateRun(text);
    return {located.database, located.id};
}

// What identifies one result across two runs of a procedure.
using ResultKey = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::string,
                             std::string, std::string>;

ResultKey KeyOf(const ArchivedResult& r)
{
    return {r.block, r.repetition, r.testStepId, r.loopNumber, r.loopValues, r.kind, r.name};
}

} // namespace

int ReportCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run report: writes RUN_DIR/report.html again from the results "
                 "database beside the run folder; with --db-server and --run, the report of a "
                 "run of the results server into RUN_DIR."};
    std::filesystem::path folder;
    std::string server;
    std::int64_t runId = 0;
    app.add_option("RUN_DIR", folder, "a run folder (results/<procedure>-<time>)")->required();
    auto* serverOption = app.add_option(
        "--db-server", server, "a results server (postgresql://...), read-only; needs --run");
    app.add_option("--run", runId, "the server's run id")->needs(serverOption);
    if (const auto done = Parse(app, argc, argv))
        return *done;
    try
    {
        if (!server.empty())
        {
            if (runId == 0)
                throw std::runtime_error("--db-server needs --run N (the server's run id)");
            WriteServerReport(server, runId, folder);
            std::printf("%s\n", (folder / "report.html").c_str());
            return 0;
        }
        const auto run = LocateRun(folder);
        WriteReport(run.database, run.id, folder);
        std::printf("%s\n", (folder / "report.html").c_str());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run report: %s\n", e.what());
        return kRunSetupError;
    }
}

int ResultsCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run results: exports runs with their steps and results from a results "
                 "database or a results server (all runs, or one). Plain text by default."};
    std::filesystem::path database = "results/varnock.sqlite";
    std::string server;
    YieldFilter filter;
    std::int64_t runId = 0;
    bool last = false, csv = false, json = false;
    auto* dbOption =
        app.add_option("--db", database, "the results database")->capture_default_str();
    app.add_option("--db-server", server,
                   "a results server (postgresql://...), read-only, instead of --db")
        ->excludes(dbOption);
    auto* runOption = app.add_option("--run", runId, "only run N (runs.id)");
    app.add_flag("--last", last, "only the last run")->excludes(runOption);
    app.add_option("--procedure", filter.procedure, "only runs of this procedure");
    app.add_option("--dut", filter.dut, "only runs of this DUT");
    app.add_option("--lot", filter.lot, "only runs of this lot");
    app.add_option("--station", filter.station, "only runs of this station");
    app.add_option("--since", filter.since,
                   "only runs started at or after this time (2027-01-04[T10:00:00], UTC unless "
                   "an offset follows)");
    app.add_option("--until", filter.until, "only runs started before this time");
    auto* csvFlag = app.add_flag("--csv", csv, "one CSV row per result, with its run and step");
    app.add_flag("--json", json, "runs with their steps, parameters, replies and results")
        ->excludes(csvFlag);
    if (const auto done = Parse(app, argc, argv))
        return *done;
    const auto print = [&](auto& archive, std::vector<ArchivedRun> runs)
    {
        if (json)
            PrintJson(archive, runs);
        else if (csv)
            PrintCsv(archive, runs);
        else
            PrintText(archive, runs, runs.size() == 1);
        std::cout.flush();
    };
    const auto one = [&](std::optional<ArchivedRun> run)
    {
        if (!run)
            throw std::runtime_error(
                last ? "the database holds no run" +
                           std::string(filter.procedure.empty() && filter.dut.empty() &&
                                               filter.lot.empty() && filter.station.empty() &&
                                               filter.since.empty() && filter.until.empty()
                                           ? ""
                                           : " that passes the filters")
                     : "no run " + std::to_string(runId));
        return std::vector<ArchivedRun>{*run};
    };
    try
    {
        if (!server.empty())
        {
            ServerArchive archive(server);
            print(archive, *runOption ? one(archive.Run(runId))
                           : last     ? one(archive.LastRun(filter))
                                      : archive.Runs(filter));
            return 0;
        }
        RunArchive archive(database);
        std::vector<ArchivedRun> runs;
        for (auto& run : archive.Runs())
            if (RunMatches(run, filter))
                runs.push_back(std::move(run));
        if (*runOption)
            runs = one(archive.Run(runId));
        else if (last)
            runs = one(runs.empty() ? std::nullopt : std::optional<ArchivedRun>(runs.back()));
        print(archive, runs);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run results: %s: %s\n",
                     server.empty() ? database.c_str() : MaskedUrl(server).c_str(), e.what());
        return kRunSetupError;
    }
}

// Two runs' results side by side, from a station's database or a server each.
template <typename ArchiveA, typename ArchiveB>
void CompareRuns(ArchiveA& archiveA, ArchiveB& archiveB, std::int64_t idA, std::int64_t idB)
{
    const auto runA = archiveA.Run(idA);
    const auto runB = archiveB.Run(idB);
    if (!runA || !runB)
        throw std::runtime_error("no run " + std::to_string(!runA ? idA : idB));
    std::printf("A: run %lld  %s  %s  %s\nB: run %lld  %s  %s  %s\n",
                static_cast<long long>(runA->id), runA->procedure.c_str(), runA->started.c_str(),
                runA->verdict.c_str(), static_cast<long long>(runB->id), runB->procedure.c_str(),
                runB->started.c_str(), runB->verdict.c_str());
    std::map<ResultKey, std::pair<const ArchivedResult*, const ArchivedResult*>> rows;
    std::vector<ResultKey> order;
    const auto resultsA = archiveA.Results(runA->id);
    const auto resultsB = archiveB.Results(runB->id);
    for (const auto& r : resultsA)
    {
        auto& row = rows[KeyOf(r)];
        if (!row.first && !row.second)
            order.push_back(KeyOf(r));
        row.first = &r;
    }
    for (const auto& r : resultsB)
    {
        auto& row = rows[KeyOf(r)];
        if (!row.first && !row.second)
            order.push_back(KeyOf(r));
        row.second = &r;
    }
    std::printf("%-44s %-8s %14s %14s %14s  %-12s %-12s\n", "result (block, step, loop)", "unit",
                "A", "B", "B - A", "verdict A", "verdict B");
    for (const auto& key : order)
    {
        const auto& [ra, rb] = rows[key];
        const auto& any = ra ? *ra : *rb;
        std::string where = any.block + ", step " + std::to_string(any.testStepId);
        if (any.repetition > 1)
            where += ", repetition " + std::to_string(any.repetition);
        if (!any.loopValues.empty())
            where += ", " + any.loopValues;
        const auto name = any.name + " (" + where + ")";
        std::string difference = "-";
        if (ra && rb && ra->number && rb->number)
            difference = FormatNumber(*rb->number - *ra->number);
        else if (ra && rb)
            difference = ra->value == rb->value ? "same" : "differs";
        std::printf("%-44s %-8s %14s %14s %14s  %-12s %-12s\n", name.c_str(), any.unit.c_str(),
                    ra ? ra->value.c_str() : "-", rb ? rb->value.c_str() : "-", difference.c_str(),
                    ra && !ra->verdict.empty() ? ra->verdict.c_str() : "-",
                    rb && !rb->verdict.empty() ? rb->verdict.c_str() : "-");
    }
}

int CompareCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run compare: prints the results of two runs side by side with their "
                 "differences (B - A). A run is a run folder or, with --db, a run id; with "
                 "--db-server, a run id of the server."};
    std::string a, b, server;
    std::filesystem::path database = "results/varnock.sqlite";
    app.add_option("RUN_A", a, "the first run: a run folder or a run id")->required();
    app.add_option("RUN_B", b, "the second run: a run folder or a run id")->required();
    auto* dbOption =
        app.add_option("--db", database, "the database of runs given by id")->capture_default_str();
    app.add_option("--db-server", server,
                   "a results server (postgresql://...), read-only: both runs are its run ids")
        ->excludes(dbOption);
    if (const auto done = Parse(app, argc, argv))
        return *done;
    try
    {
        if (!server.empty())
        {
            const auto id = [](const std::string& text)
            {
                if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                    throw std::runtime_error("\"" + text +
                                             "\": with --db-server a run is the server's run id");
                return std::stoll(text);
            };
            ServerArchive archive(server);
            CompareRuns(archive, archive, id(a), id(b));
            return 0;
        }
        const auto first = Resolve(a, database);
        const auto second = Resolve(b, database);
        RunArchive archiveA(first.database);
        std::optional<RunArchive> separate;
        if (std::filesystem::absolute(second.database) != std::filesystem::absolute(first.database))
            separate.emplace(second.database);
        RunArchive& archiveB = separate ? *separate : archiveA;
        CompareRuns(archiveA, archiveB, first.id, second.id);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run compare: %s\n", e.what());
        return kRunSetupError;
    }
}

} // namespace Varnock::Runtime
