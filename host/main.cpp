// VarnockBlockSurrogate: hosts the instances of one block library for the
// runtime (see docs/host.md).

#include "host/BlockLibrary.h"
#include "host/CommandLine.h"
#include "host/ExitStatus.h"
#include "host/HostSession.h"
#include "toolkit/platform/ProcessExit.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

int main(int argc, char** argv)
{
    using namespace Tollmark::Varnock::Host;

    // The runtime reads standard output as it comes: blocks print lines too.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Tollmark::Varnock::Toolkit::Platform::ExitAtOnceOnTermination(
        ExitRuntimeGone, "VarnockBlockSurrogate: terminated; leaving the instances as they are\n");

    auto commandLine = ParseCommandLine(argc, argv);
    if (!commandLine.options)
        return commandLine.exitStatus;

    try
    {
        const BlockLibrary library(commandLine.options->library);
        HostSession session(library, std::move(*commandLine.options));
        const int status = session.Run(std::cin);
        std::fflush(stdout);
        return status;
    }
    catch (const std::exception& error)
    {
        std::cerr << "VarnockBlockSurrogate: " << error.what() << std::endl;
        return ExitCannotStart;
    }
}
