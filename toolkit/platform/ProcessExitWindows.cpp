// Windows form of ProcessExit.h: the host's immediate exit and its console
// events.
#include "toolkit/platform/ProcessExit.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

volatile LONG terminationStatus = 0;
const char* terminationLine = "";
DWORD terminationLineLength = 0;

// Windows has no SIGTERM: a process is ended from outside by
// TerminateProcess, which nothing sees, or asked to end through its console
// (Ctrl-C, Ctrl-Break, the console closed, log-off, shutdown). The host also
// ends when its standard input does, which covers a runtime that is gone.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), terminationLine, terminationLineLength, &written,
              nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(terminationStatus));
    return TRUE;
}

} // namespace

void ExitAtOnce(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructors, and no library's detach code either: instances and
    // their threads are left as they are.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // TerminateProcess on the own process does not return; should it, this
    // still ends the process.
    std::_Exit(status);
}

void ExitAtOnceOnTermination(int status, const char* line)
{
    terminationStatus = status;
    terminationLine = line;
    terminationLineLength = static_cast<DWORD>(std::strlen(line));
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
