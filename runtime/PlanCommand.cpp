// varnock-run plan: the procedure checked as a run checks it and its plan
// printed.
#include "runtime/PlanCommand.h"

#include "runtime/BlockLibraries.h"
#include "runtime/Runner.h"
#include "runtime/procedure/Procedure.h"
#include "toolkit/text/TextHelpers.h"

#include <CLI/CLI.hpp>

#include <cstdio>

namespace Tollmark::Varnock::Runtime
{

int PlanCommand(int argc, char** argv, const std::filesystem::path& programFolder)
{
    CLI::App app{"varnock-run plan: checks a procedure and prints its plan: every call with its "
                 "test-step id, label, loop and repetition numbers and its parameters after "
                 "defaults and substitution. A loop or repeat of more than 3 iterations shows "
                 "its first and last.\nExit status: 0, or 2 when the procedure does not pass "
                 "its check."};
    RunOptions options;
    options.programFolder = programFolder;
    app.add_option("procedure", options.procedure, "the procedure file (YAML)")
        ->required()
        ->check(CLI::ExistingFile);
    app.add_option("--set", options.overrides,
                   "override a parameter: Instance.Function.Param=VALUE (repeatable)");
    app.add_option("--repeat", options.repeat, "the whole step list N times (N >= 1)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--library-dir", options.libraryFolders,
                   "a further folder of block libraries (repeatable)")
        ->check(CLI::ExistingDirectory);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : kRunSetupError;
    }
    BlockLibraries libraries(LibraryFolders(options));
    Procedure procedure;
    try
    {
        procedure = LoadProcedureOf(options, libraries);
    }
    catch (const ProcedureError& e)
    {
        for (const auto& message : e.Messages())
            std::fprintf(stderr, "%s\n", Toolkit::Text::OneLineShown(message).c_str());
        return kRunSetupError;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", options.procedure.c_str(), e.what());
        return kRunSetupError;
    }
    for (const auto& warning : procedure.warnings)
        std::fprintf(stderr, "%s\n", Toolkit::Text::OneLineShown(warning).c_str());
    PrintPlan(procedure.plan,
              [](const std::string& line)
              {
                  const auto shown = Toolkit::Text::OneLineShown(line);
                  std::fwrite(shown.data(), 1, shown.size(), stdout);
                  std::fputc('\n', stdout);
              });
    std::fflush(stdout);
    return 0;
}

} // namespace Tollmark::Varnock::Runtime
