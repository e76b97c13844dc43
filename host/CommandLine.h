#pragma once

// Reading the host's command line into HostOptions.

#include "host/HostOptions.h"

#include <optional>

namespace Tollmark::Varnock::Host
{

// Reads the command line. Every --instance starts a new instance and the
// options after it, up to the next --instance, are its own. Returns the
// options, or an exit status once help or an error has been printed.
struct CommandLineResult
{
    std::optional<HostOptions> options;
    int exitStatus = 0;
};

CommandLineResult ParseCommandLine(int argc, const char* const* argv);

} // namespace Tollmark::Varnock::Host
