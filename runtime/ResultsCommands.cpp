// The command lines and printouts of report, results, compare and trend.
#include "runtime/ResultsCommands.h"

#include "runtime/Console.h"
#include "runtime/Runner.h"
#include "runtime/forward/ReaderOptions.h"
#include "runtime/forward/ServerArchive.h"
#include "runtime/forward/ServerReport.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/results/Comparison.h"
#include "runtime/results/Json.h"
#include "runtime/results/Report.h"
#include "runtime/results/ResultPages.h"
#include "runtime/results/ResultsStore.h"
#include "runtime/results/RunArchive.h"
#include "runtime/results/StepName.h"
#include "runtime/results/TextTable.h"
#include "runtime/results/Trend.h"
#include "toolkit/text/TextHelpers.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// One line to `out`, formatted, then escaped as the run's console escapes
// it (a line end inside a field is shown as \n): a database's text never
// reaches the terminal as a control sequence. A trailing line end in the
// format is the line's own.
[[gnu::format(printf, 2, 3)]] void PrintLine(std::FILE* out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::vsnprintf(line.data(), line.size() + 1, format, again);
    va_end(again);
    const auto shown = Tollmark::Varnock::Toolkit::Text::OneLineShown(line);
    std::fprintf(out, "%s\n", shown.c_str());
}

// --query-limit of every reading command: the time one statement may take.
void AddQueryLimit(CLI::App& app, double& seconds)
{
    app.add_option("--query-limit", seconds,
                   "stop a query of the database that runs longer than this many seconds "
                   "(0: no limit)")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
}

void ApplyQueryLimit(double seconds)
{
    SetReaderQueryLimit(std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5)));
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
// A text with a control byte is no object this runtime wrote: it goes out
// as a JSON string, escaped.
std::string JsonRaw(const std::string& text)
{
    if (text.empty())
        return "{}";
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return JsonString(text);
    return text;
}

// The function that logged a result: its step's, else (a run of an older
// version, or a limit of no step) the one its tag names.
std::string FunctionOf(const ArchivedResult& r, const ArchivedStep* step)
{
    if (step && !step->function.empty())
        return step->function;
    return r.resultTag.substr(0, r.resultTag.find('#'));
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
                      << ", \"label\": " << JsonString(step.label)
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
    // Columns a version added come last, so readers of the earlier ones keep theirs.
    std::cout << "run_id,procedure,step_index,description,time,repetition,step_id,loop_number,"
                 "loop_values,block,result_tag,kind,name,unit,value,low_limit,high_limit,"
                 "verdict,label,function,dut,operator,station\n";
    for (const auto& run : runs)
    {
        std::map<std::int64_t, const ArchivedStep*> byId;
        const auto steps = archive.Steps(run.id);
        for (const auto& s : steps)
            byId[s.id] = &s;
        for (const auto& r : archive.Results(run.id))
        {
            const auto found = byId.find(r.stepId);
            const ArchivedStep* step = found == byId.end() ? nullptr : found->second;
            std::ostringstream row;
            row << run.id << ',' << CsvField(run.procedure) << ','
                << (step ? std::to_string(step->index) : "") << ','
                << CsvField(step ? step->description : "") << ',' << CsvField(r.time) << ','
                << r.repetition << ',' << r.testStepId << ',' << r.loopNumber << ','
                << CsvField(r.loopValues) << ',' << CsvField(r.block) << ','
                << CsvField(r.resultTag) << ',' << CsvField(r.kind) << ',' << CsvField(r.name)
                << ',' << CsvField(r.unit) << ',' << CsvField(r.value) << ',' << Optional(r.low)
                << ',' << Optional(r.high) << ',' << CsvField(r.verdict) << ','
                << CsvField(step ? step->label : "") << ',' << CsvField(FunctionOf(r, step)) << ','
                << CsvField(run.dut) << ',' << CsvField(run.operatorName) << ','
                << CsvField(run.station);
            // A field's line ends are shown as \n: every row is one line.
            std::cout << Tollmark::Varnock::Toolkit::Text::OneLineShown(row.str()) << '\n';
        }
    }
}

std::string OrDash(const std::string& text)
{
    return text.empty() ? "-" : text;
}

TextTable RunTable(const std::string& indent = "")
{
    return TextTable({{"run", true},
                      {"procedure"},
                      {"started"},
                      {"verdict"},
                      {"exit", true},
                      {"DUT"},
                      {"operator"},
                      {"station"},
                      {"summary"}},
                     indent);
}

void AddRun(TextTable& table, const ArchivedRun& run)
{
    table.Add({std::to_string(run.id), run.procedure, run.started, OrDash(run.verdict),
               run.exitStatus ? std::to_string(*run.exitStatus) : "-", OrDash(run.dut),
               OrDash(run.operatorName), OrDash(run.station), run.summary});
}

std::string Limits(const ArchivedResult& r)
{
    return r.low || r.high ? DescribeLimits(r.low, r.high, r.unit) : "";
}

template <typename Archive>
void PrintText(Archive& archive, const std::vector<ArchivedRun>& runs, bool detailed)
{
    auto table = RunTable();
    for (const auto& run : runs)
        AddRun(table, run);
    std::cout << table.Render();
    if (!detailed || runs.empty())
        return;
    const auto& run = runs.front();
    std::cout << Toolkit::Text::OneLineShown("folder: " + run.folder) << "\n";
    const auto steps = archive.Steps(run.id);
    const bool repeated = std::any_of(steps.begin(), steps.end(),
                                      [](const ArchivedStep& s) { return s.repetition > 1; });
    TextTable stepTable({{"step"}, {"outcome"}, {"verdict"}, {"message"}}, "  ");
    std::map<std::int64_t, const ArchivedStep*> byId;
    for (const auto& step : steps)
    {
        byId[step.id] = &step;
        stepTable.Add({StepName(step.description, step.testStepId, step.label, step.loopNumber,
                                step.repetition, repeated),
                       step.outcome, OrDash(step.verdict), step.message});
    }
    std::cout << "\n" << stepTable.Render();
    TextTable resultTable({{"verdict"},
                           {"result"},
                           {"value", true},
                           {"unit"},
                           {"limits"},
                           {"function"},
                           {"test step", true},
                           {"label"},
                           {"loop", true},
                           {"repetition", true},
                           {"loop values"}},
                          "  ");
    for (const auto& r : archive.Results(run.id))
    {
        const auto found = byId.find(r.stepId);
        const ArchivedStep* step = found == byId.end() ? nullptr : found->second;
        const auto function = FunctionOf(r, step);
        resultTable.Add({OrDash(r.verdict), r.name, r.value.empty() ? "(none)" : r.value, r.unit,
                         Limits(r), r.block.empty() ? function : r.block + "." + function,
                         std::to_string(r.testStepId), step ? step->label : "",
                         r.loopNumber > 0 ? std::to_string(r.loopNumber) : "",
                         std::to_string(r.repetition), r.loopValues});
    }
    std::cout << "\n" << resultTable.Render();
}

// Writes a page beside nothing else: the file is the user's to name.
void WritePage(const std::filesystem::path& file, const std::string& html)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    if (!out)
        throw std::runtime_error(file.string() + ": cannot be written");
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
    double querySeconds = kDefaultQueryLimit.count() / 1000.0;
    AddQueryLimit(app, querySeconds);
    auto* serverOption = app.add_option(
        "--db-server", server, "a results server (postgresql://...), read-only; needs --run");
    app.add_option("--run", runId, "the server's run id")->needs(serverOption);
    ReportOptions options;
    app.add_flag("--plot-timings", options.plotTimings,
                 "plot the timing results against the loop variables too (else listed only)");
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    ApplyQueryLimit(querySeconds);
    try
    {
        if (!server.empty())
        {
            if (runId == 0)
                throw std::runtime_error("--db-server needs --run N (the server's run id)");
            WriteServerReport(server, runId, folder);
            PrintLine(stdout, "%s\n", (folder / "report.html").c_str());
            return 0;
        }
        const auto run = LocateRun(folder);
        WriteReport(run.database, run.id, folder, options);
        PrintLine(stdout, "%s\n", (folder / "report.html").c_str());
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run report: %s\n",
                     Toolkit::Text::OneLineShown(e.what()).c_str());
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
    AddRunFilterOptions(app, filter);
    auto* csvFlag = app.add_flag("--csv", csv, "one CSV row per result, with its run and step");
    app.add_flag("--json", json, "runs with their steps, parameters, replies and results")
        ->excludes(csvFlag);
    double querySeconds = kDefaultQueryLimit.count() / 1000.0;
    AddQueryLimit(app, querySeconds);
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    ApplyQueryLimit(querySeconds);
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
                     server.empty() ? database.c_str() : MaskedUrl(server).c_str(),
                     Toolkit::Text::OneLineShown(e.what()).c_str());
        return kRunSetupError;
    }
}

// Two runs' results side by side, from a station's database or a server each.
template <typename ArchiveA, typename ArchiveB>
void CompareRuns(ArchiveA& archiveA, ArchiveB& archiveB, std::int64_t idA, std::int64_t idB,
                 const ComparisonFilter& filter, const std::filesystem::path& html)
{
    const auto runA = archiveA.Run(idA);
    const auto runB = archiveB.Run(idB);
    if (!runA || !runB)
        throw std::runtime_error("no run " + std::to_string(!runA ? idA : idB));
    auto header = TextTable(
        {{""}, {"run", true}, {"procedure"}, {"started"}, {"verdict"}, {"DUT"}, {"file"}});
    for (const auto* run : {&*runA, &*runB})
        header.Add({run == &*runA ? "A" : "B", std::to_string(run->id), run->procedure,
                    run->started, OrDash(run->verdict), OrDash(run->dut), run->file});
    std::cout << header.Render();
    const auto warning = ProcedureDifference(*runA, *runB);
    if (!warning.empty())
        std::cout << Toolkit::Text::OneLineShown("warning: " + warning) << "\n";

    const auto all = CompareResults(archiveA.Steps(runA->id), archiveA.Results(runA->id),
                                    archiveB.Steps(runB->id), archiveB.Results(runB->id));
    // The summary tells of every row of the kinds asked for, the list only of those kept.
    const auto ofKind = FilterRows(all, {filter.kind, false, false});
    const auto summary = ComparisonSummary(ofKind);
    const auto rows = FilterRows(all, filter);
    TextTable table({{"result"},
                     {"step"},
                     {"unit"},
                     {"A", true},
                     {"B", true},
                     {"B - A", true},
                     {"verdict A"},
                     {"verdict B"}});
    for (const auto& row : rows)
        table.Add({row.name, row.where, row.unit, row.a ? row.a->value : "-",
                   row.b ? row.b->value : "-", row.difference, row.a ? OrDash(row.a->verdict) : "-",
                   row.b ? OrDash(row.b->verdict) : "-"});
    std::cout << "\n"
              << (table.Empty() ? std::string("no result to list\n") : table.Render()) << "\n"
              << Toolkit::Text::OneLineShown(summary) << "\n";
    if (!html.empty())
        WritePage(html, RenderComparisonPage(*runA, *runB, warning, summary, ofKind, rows,
                                             filter.kind == "timing"));
    std::cout.flush();
}

int CompareCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run compare: prints the results of two runs side by side with their "
                 "differences (B - A, at the values' decimals) and a summary of the verdicts "
                 "that changed. A run is a run folder or, with --db, a run id; with "
                 "--db-server, a run id of the server."};
    std::string a, b, server;
    std::filesystem::path database = "results/varnock.sqlite";
    ComparisonFilter filter;
    std::filesystem::path html;
    app.add_option("RUN_A", a, "the first run: a run folder or a run id")->required();
    app.add_option("RUN_B", b, "the second run: a run folder or a run id")->required();
    auto* dbOption =
        app.add_option("--db", database, "the database of runs given by id")->capture_default_str();
    app.add_option("--db-server", server,
                   "a results server (postgresql://...), read-only: both runs are its run ids")
        ->excludes(dbOption);
    app.add_flag("--only-changed", filter.onlyChanged,
                 "only the results whose value or verdict differs, or that one run lacks");
    app.add_option("--kind", filter.kind, "only results (with judged reply fields) or only timings")
        ->check(CLI::IsMember({"result", "timing"}));
    app.add_flag("--verdict-changes", filter.verdictChanges,
                 "only the results whose verdict differs");
    app.add_option("--html", html,
                   "also write the comparison as a self-contained HTML page with overlay plots");
    double querySeconds = kDefaultQueryLimit.count() / 1000.0;
    AddQueryLimit(app, querySeconds);
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    ApplyQueryLimit(querySeconds);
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
            CompareRuns(archive, archive, id(a), id(b), filter, html);
            return 0;
        }
        const auto first = Resolve(a, database);
        const auto second = Resolve(b, database);
        RunArchive archiveA(first.database);
        std::optional<RunArchive> separate;
        if (std::filesystem::absolute(second.database) != std::filesystem::absolute(first.database))
            separate.emplace(second.database);
        RunArchive& archiveB = separate ? *separate : archiveA;
        CompareRuns(archiveA, archiveB, first.id, second.id, filter, html);
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run compare: %s\n",
                     Toolkit::Text::OneLineShown(e.what()).c_str());
        return kRunSetupError;
    }
}

int TrendCommand(int argc, char** argv)
{
    CLI::App app{"varnock-run trend: the results of one procedure across its runs in a results "
                 "database or on a results server, oldest run first; each result matched by its "
                 "name, function and label. Timings are left out."};
    std::string procedure;
    std::filesystem::path database = "results/varnock.sqlite";
    TrendFilter filter;
    std::filesystem::path html;
    app.add_option("PROCEDURE", procedure, "the procedure's name (or its file, as recorded)")
        ->required();
    std::string server;
    auto* dbOption =
        app.add_option("--db", database, "the results database")->capture_default_str();
    app.add_option("--db-server", server,
                   "a results server (postgresql://...), read-only, instead of --db")
        ->excludes(dbOption);
    app.add_option("--result", filter.result, "only the results of this name (* and ? match)");
    app.add_option("--dut", filter.dut, "only the runs of DUTs that match (* and ? match)");
    app.add_option("--html", html,
                   "also write a self-contained HTML page with each result plotted against the "
                   "run time, limits drawn");
    double querySeconds = kDefaultQueryLimit.count() / 1000.0;
    AddQueryLimit(app, querySeconds);
    if (const auto done = ParseCommandLine(app, argc, argv))
        return *done;
    ApplyQueryLimit(querySeconds);
    try
    {
        const auto trend = [&]
        {
            if (!server.empty())
            {
                ServerArchive archive(server);
                return ReadTrend(archive, procedure, filter);
            }
            RunArchive archive(database);
            return ReadTrend(archive, procedure, filter);
        }();
        if (trend.runs.empty())
            throw std::runtime_error("no run of procedure \"" + procedure +
                                     "\" has a DUT that matches " + filter.dut);
        auto runs = TextTable({{"run", true},
                               {"started"},
                               {"verdict"},
                               {"DUT"},
                               {"operator"},
                               {"station"},
                               {"file"},
                               {"procedure"}});
        for (std::size_t i = 0; i < trend.runs.size(); ++i)
        {
            const auto& run = trend.runs[i];
            runs.Add(
                {std::to_string(run.id), run.started, OrDash(run.verdict), OrDash(run.dut),
                 OrDash(run.operatorName), OrDash(run.station), run.file,
                 trend.procedureChanges[i].empty() ? "" : "changed: " + trend.procedureChanges[i]});
        }
        std::cout << runs.Render();
        TextTable table({{"result"},
                         {"run", true},
                         {"started"},
                         {"DUT"},
                         {"value", true},
                         {"unit"},
                         {"limits"},
                         {"verdict"}});
        for (const auto& result : trend.results)
            for (const auto& entry : result.entries)
            {
                const auto& run = trend.runs[entry.run];
                table.Add({result.Title(), std::to_string(run.id), run.started, OrDash(run.dut),
                           entry.result.value.empty() ? "(none)" : entry.result.value,
                           entry.result.unit, Limits(entry.result), OrDash(entry.result.verdict)});
            }
        std::cout << "\n" << (table.Empty() ? std::string("no result\n") : table.Render());
        if (!html.empty())
            WritePage(html, RenderTrendPage(procedure, trend));
        std::cout.flush();
        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run trend: %s: %s\n",
                     server.empty() ? database.c_str() : MaskedUrl(server).c_str(),
                     Toolkit::Text::OneLineShown(e.what()).c_str());
        return kRunSetupError;
    }
}

} // namespace Tollmark::Varnock::Runtime
