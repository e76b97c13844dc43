// Linux form of ProcessExit.h: the host's immediate exit and its SIGTERM handler.
#include "toolkit/platform/ProcessExit.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Ends the process through _exit, either on request or from a SIGTERM handler. The handler takes
// no arguments of its own, so the status, line and length wait in these globals, and it uses only
// write and _exit, which are allowed inside a signal handler.
volatile sig_atomic_t terminationStatus = 0;
const char* terminationLine = "";
std::size_t terminationLineLength = 0;

void OnTermination(int)
{
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, terminationLine, terminationLineLength);
    ::_exit(terminationStatus);
}

} // namespace

void ExitAtOnce(int status)
{
    // _exit does not flush stdio buffers, so it is done here.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void ExitAtOnceOnTermination(int status, const char* line)
{
    terminationStatus = status;
    terminationLine = line;
    // Measured now, before the handler is installed, so the handler finds everything ready.
    terminationLineLength = std::strlen(line);
    struct sigaction action
    {
    };
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
