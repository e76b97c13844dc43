// What the reader commands (results, yield and the server commands) share
// on their command lines: the parse that ends a command on an error or
// --help, and the options that pick runs.
#pragma once

#include "runtime/forward/Yield.h"

#include <CLI/CLI.hpp>

#include <optional>

namespace Tollmark::Varnock::Runtime
{

// Parses a command line; a parse error (exit status 2) or --help (0) ends the command.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv)
{
    try
    {
        app.parse(argc, argv);
        return std::nullopt;
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
}

inline void AddRunFilterOptions(CLI::App& app, YieldFilter& filter)
{
    app.add_option("--procedure", filter.procedure, "only runs of this procedure");
    app.add_option("--dut", filter.dut, "only runs of this DUT");
    app.add_option("--lot", filter.lot, "only runs of this lot");
    app.add_option("--station", filter.station, "only runs of this station");
    app.add_option("--since", filter.since,
                   "only runs started at or after this time (2027-01-04[T10:00:00], UTC unless "
                   "an offset follows)");
    app.add_option("--until", filter.until, "only runs started before this time");
}

} // namespace Tollmark::Varnock::Runtime
