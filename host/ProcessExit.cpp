#include "host/ProcessExit.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace Tollmark::Varnock::Host
{
namespace
{

volatile sig_atomic_t terminationStatus = 0;

void OnTermination(int)
{
    static const char text[] =
        "VarnockBlockSurrogate: terminated; leaving the instances as they are\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(terminationStatus);
}

} // namespace

void ExitAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void ExitAtOnceOnTermination(int status)
{
    terminationStatus = status;
    struct sigaction action
    {
    };
    action.sa_handler = OnTermination;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace Tollmark::Varnock::Host
