// Linux form of RuntimeSignals.h: Ctrl-C watching, SIGXFSZ ignored, whether standard output
// is a terminal.
#include "toolkit/platform/RuntimeSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Carries signals out of the handler and into an ordinary thread. The handler only writes a byte
// to this pipe; a detached thread reads the bytes one by one and runs the callback, which is
// therefore free to lock or allocate.
int wakePipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // The handler may interrupt code that is about to read errno, so its value is put back.
    const int saved = errno;
    (void)!::write(wakePipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool StandardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}
bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void WatchInterrupts(std::function<void(int count)> onInterrupt)
{
    static std::atomic<bool> installed{false};
    // The exchange lets just one caller through, even when two threads arrive together.
    if (installed.exchange(true))
        throw std::logic_error("WatchInterrupts is installed once per process");
    // The pipe must exist before the handlers that write to it.
    if (::pipe2(wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot create the interrupt pipe");
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    std::thread(
        [onInterrupt = std::move(onInterrupt)]
        {
            int count = 0;
            char byte;
            while (true)
            {
                const ssize_t n = ::read(wakePipe[0], &byte, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                onInterrupt(++count);
            }
        })
        .detach();
}

void IgnoreFileSizeSignal()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
