// main of varnock-run: the run's command line and the sub-commands.
#include "common/Version.h"
#include "runtime/Console.h"
#include "runtime/Describe.h"
#include "runtime/PlanCommand.h"
#include "runtime/ResultsCommands.h"
#include "runtime/Runner.h"
#include "runtime/forward/ServerCommands.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/forward/StationFile.h"
#include "toolkit/platform/ChildProcess.h"
#include "toolkit/platform/HeapTrim.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{

using namespace Tollmark::Varnock::Runtime;

const char* const kEnvironmentHelp =
    "Environment:\n"
    "  VARNOCK_CHANNEL_DIR  folder of the channels (Unix sockets) between the runtime and its\n"
    "                       host; default $XDG_RUNTIME_DIR/varnock, else /tmp/varnock-<uid>\n"
    "                       (a folder of mode 0700 that belongs to the user)\n"
    "  VARNOCK_RESULTS_SERVER  the results server every run is forwarded to (as --db-server)\n"
    "  VARNOCK_STATION_FILE    the station file (as --station-file)\n";

std::filesystem::path ProgramFolder()
{
    return std::filesystem::path(Tollmark::Varnock::Toolkit::Platform::CurrentExecutablePath())
        .parent_path();
}

int RunMain(int argc, char** argv)
{
    RunOptions options;
    CLI::App app{"varnock-run: runs a test procedure against its block instances, with the "
                 "simulated analyzer when a step names it, and writes a results folder with "
                 "report.html.\n"
                 "Exit status: 0 pass (every step passed, every limit held), 1 fail (a limit "
                 "or an expectation failed, or a block logged an error under --block-errors "
                 "fail) or error (a step failed), 2 procedure or set-up error, 3 "
                 "inconclusive (a limit saw no value, NaN or -999), 130 aborted (Ctrl-C).\n"
                 "Commands (each with --help):\n"
                 "  varnock-run describe TYPE_OR_LIBRARY [FUNCTION] [--json]  a block's functions\n"
                 "  varnock-run plan PROCEDURE [--set ...] [--repeat N]  the checked plan, "
                 "long loops folded\n"
                 "  varnock-run report RUN_DIR  writes the run's report.html again\n"
                 "  varnock-run results [--db FILE] [--run N | --last] [--csv | --json]  exports "
                 "runs, steps and results\n"
                 "  varnock-run compare RUN_A RUN_B [--only-changed] [--kind result|timing] "
                 "[--verdict-changes] [--html FILE]  two runs' results side by side\n"
                 "  varnock-run trend PROCEDURE [--result NAME] [--dut PATTERN] [--html FILE]  "
                 "a procedure's results across its runs\n"
                 "  varnock-run db migrate --db-server URL  creates or migrates a results server\n"
                 "  varnock-run sync [--db FILE] [--db-server URL]  forwards what a server lacks\n"
                 "  varnock-run yield --by lot|station|procedure|limit  first-pass and final "
                 "yield"};
    app.set_version_flag("--version",
                         std::string("varnock-run ") + Tollmark::Varnock::Common::kVersion,
                         "print the release and exit");
    app.footer(kEnvironmentHelp);
    app.add_option("procedure", options.procedure, "the procedure file (YAML)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--results", options.resultsRoot,
                   "folder that receives the run folders and the results database")
        ->capture_default_str();
    app.add_option("--set", options.overrides,
                   "override a parameter: Instance.Function.Param=VALUE (repeatable)");
    app.add_option("--repeat", options.repeat, "run the whole step list N times (N >= 1)")
        ->capture_default_str();
    app.add_flag("--keep-going", options.keepGoing, "go on after a failed step");
    app.add_flag("--check", options.checkOnly, "check the procedure only; run nothing");
    app.add_flag("--trace-io", options.traceIo,
                 "write every VISA write, read and status with its times into io/<block>.log "
                 "of the run folder");
    app.add_option("--library-dir", options.libraryFolders,
                   "a further folder of block libraries, searched after the runtime's own "
                   "(repeatable)")
        ->check(CLI::ExistingDirectory);
    std::string blockErrors;
    app.add_option("--block-errors", blockErrors,
                   "fail: a step during which a block logged an error fails; log: the error "
                   "is only logged (over the procedure's block-errors:, default log)")
        ->check(CLI::IsMember({"fail", "log"}));
    app.add_option("--dut", options.dut,
                   "identifier of the device under test (over the procedure's dut:)");
    app.add_option("--db-server", options.resultsServer,
                   "forward every run to this PostgreSQL results server "
                   "(postgresql://[user@]host[:port]/database; default: $VARNOCK_RESULTS_SERVER); "
                   "the run never waits for it");
    std::filesystem::path stationFile;
    app.add_option("--station-file", stationFile,
                   "the station's settings (YAML: station:, results-server:); default "
                   "$VARNOCK_STATION_FILE")
        ->check(CLI::ExistingFile);
    app.add_option("--lot", options.lot, "the DUT's lot (over the procedure's lot:)");
    app.add_option("--station", options.station, "the test station's name (default: host name)");
    app.add_option("--operator", options.operatorName, "who runs the test (default: login name)");
    app.add_option("--max-steps", options.limits.maxSteps,
                   "refuse a procedure whose loops and repeats make more steps than this")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{2147483647}))
        ->capture_default_str();
    std::uint64_t maxPlanMiB = options.limits.maxMemoryBytes >> 20;
    app.add_option("--max-plan-memory", maxPlanMiB,
                   "refuse a procedure whose checked plan needs more MiB than this")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 20))
        ->capture_default_str();
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : kRunSetupError;
    }
    if (options.repeat < 1)
    {
        std::fprintf(stderr,
                     "varnock-run: --repeat %d: the step list runs at least once; give N >= 1\n",
                     options.repeat);
        return kRunSetupError;
    }
    if (!blockErrors.empty())
        options.blockErrorsFail = blockErrors == "fail";
    options.limits.maxMemoryBytes = maxPlanMiB << 20;
    options.programFolder = ProgramFolder();
    if (stationFile.empty() && std::getenv("VARNOCK_STATION_FILE"))
        stationFile = std::getenv("VARNOCK_STATION_FILE");
    if (!stationFile.empty())
    {
        // The command line first, then the station file, then the environment.
        const auto station = ReadStationFile(stationFile);
        if (options.station.empty())
            options.station = station.station;
        if (options.resultsServer.empty())
            options.resultsServer = station.resultsServer;
    }
    options.resultsServer = ResultsServerUrl(options.resultsServer);
    options.versions = std::string("varnock-run ") + Tollmark::Varnock::Common::kVersion;
    return RunProcedure(options);
}

// The commands besides running a procedure: `varnock-run NAME ...`.
struct Command
{
    const char* name;
    int (*run)(int argc, char** argv); // argv[0] is the command's name
};

const Command kCommands[] = {
    {"describe", [](int argc, char** argv) { return DescribeMain(argc, argv, ProgramFolder()); }},
    {"plan", [](int argc, char** argv) { return PlanCommand(argc, argv, ProgramFolder()); }},
    {"report", ReportCommand},
    {"results", ResultsCommand},
    {"compare", CompareCommand},
    {"trend", TrendCommand},
    {"db", DbCommand},
    {"sync", SyncCommand},
    {"yield", YieldCommand},
};

} // namespace

int main(int argc, char** argv)
{
    // A run frees what each step took (a trace, its CSV text, a batch's
    // rows): the heap gives it back instead of keeping more as the run goes.
    Tollmark::Varnock::Toolkit::Platform::KeepFreedHeapBelow(256 * 1024);
    try
    {
        if (argc > 1)
            for (const auto& command : kCommands)
                if (std::strcmp(argv[1], command.name) == 0)
                    return command.run(argc - 1, argv + 1);
        return RunMain(argc, argv);
    }
    catch (const std::exception& e)
    {
        PrintShown(stderr, std::string("varnock-run: ") + e.what());
        return kRunSetupError;
    }
}
