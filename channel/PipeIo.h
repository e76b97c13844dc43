#pragma once

// The Win32 calls under a channel's pipe: its failures, the events of
// overlapped operations and the wait that a channel's Close can end.

#include <windows.h>

#include <string>

namespace Tollmark::Varnock::Channel
{

// Throws ChannelError "Channel '<path>': <what> (<system text>)".
[[noreturn]] void FailPipe(const std::string& path, const std::string& what, DWORD error);

// A manual-reset event. Throws ChannelError.
HANDLE NewEvent(bool signalled = false);

// Closes `handle` unless it is null or invalid, and nulls it.
void CloseIfOpen(HANDLE& handle);

// Whether `error` says the other end of the pipe has gone.
bool PeerGoneError(DWORD error);

// Waits for the overlapped `operation` on `pipe` or for `wakeEvent`, which
// cancels it; the byte count, or the system's error in `error`
// (ERROR_OPERATION_ABORTED once cancelled).
DWORD AwaitOverlapped(HANDLE pipe, OVERLAPPED& operation, HANDLE wakeEvent, DWORD& error);

// Collects an operation that ReadFile or WriteFile started (`started` is
// what it returned): at once when it finished, else as AwaitOverlapped.
DWORD CompleteOverlapped(HANDLE pipe, OVERLAPPED& operation, BOOL started, HANDLE wakeEvent,
                         DWORD& error);

} // namespace Tollmark::Varnock::Channel
