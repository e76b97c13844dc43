#include "common/platform/ChildProcess.h"
#include "runtime/Runner.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv)
{
    Varnock::Runtime::RunOptions options;
    CLI::App app{"varnock-run: runs a test procedure against its block instances, with the "
                 "simulated analyzer when a step names it, and writes a results folder.\n"
                 "Exit status: 0 every step passed, 1 a step failed, 2 procedure or set-up "
                 "error, 130 aborted (Ctrl-C)."};
    app.add_option("procedure", options.procedure, "the procedure file (YAML)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--results", options.resultsRoot,
                   "folder that receives the run folders and the results database")
        ->capture_default_str();
    app.add_option("--set", options.overrides,
                   "override a parameter: Instance.Function.Param=VALUE (repeatable)");
    app.add_option("--repeat", options.repeat, "run the whole step list N times")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--keep-going", options.keepGoing, "go on after a failed step");
    app.add_flag("--check", options.checkOnly, "check the procedure only; run nothing");
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : Varnock::Runtime::kRunSetupError;
    }
    try
    {
        options.programFolder =
            std::filesystem::path(Tollmark::Varnock::Common::Platform::CurrentExecutablePath())
                .parent_path();
        return Varnock::Runtime::RunProcedure(options);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "varnock-run: %s\n", e.what());
        return Varnock::Runtime::kRunSetupError;
    }
}
