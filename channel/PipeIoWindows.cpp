// The Win32 calls under a channel's pipe: its failures, the events of
// overlapped operations and the wait that a channel's Close can end.

#include "channel/PipeIo.h"

#include "channel/ChannelError.h"
#include "common/platform/SystemError.h"

namespace Tollmark::Varnock::Channel
{

// Every overlapped call of a channel's pipe is collected here: CompleteOverlapped takes a result
// that is already there and passes a pending one to AwaitOverlapped, which waits for the operation
// or the wake event. Failures of a transfer come back through `error`, while FailPipe and NewEvent
// throw.
void FailPipe(const std::string& path, const std::string& what, DWORD error)
{
    throw ChannelError("Channel '" + path + "': " + what + " (" +
                       Common::Platform::SystemErrorText(error) + ")");
}

// Manual reset keeps the event signalled for every waiter until ResetEvent, so one signal can end
// several waits.
HANDLE NewEvent(bool signalled)
{
    HANDLE event = CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
    if (event == nullptr)
        throw ChannelError("Cannot create an event for a channel (" +
                           Common::Platform::SystemErrorText(GetLastError()) + ")");
    return event;
}

void CloseIfOpen(HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = nullptr;
}

bool PeerGoneError(DWORD error)
{
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED ||
           error == ERROR_NO_DATA;
}

DWORD AwaitOverlapped(HANDLE pipe, OVERLAPPED& operation, HANDLE wakeEvent, DWORD& error)
{
    const HANDLE waited[2] = {operation.hEvent, wakeEvent};
    // If both events are signalled the lower index wins, so a finished operation is not cancelled.
    if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0)
        CancelIoEx(pipe, &operation);
    DWORD moved = 0;
    error = ERROR_SUCCESS;
    // TRUE waits even after the cancel: until the operation has ended, the system may still write
    // to its buffer and OVERLAPPED.
    if (!GetOverlappedResult(pipe, &operation, &moved, TRUE))
        error = GetLastError();
    return moved;
}

DWORD CompleteOverlapped(HANDLE pipe, OVERLAPPED& operation, BOOL started, HANDLE wakeEvent,
                         DWORD& error)
{
    DWORD moved = 0;
    error = ERROR_SUCCESS;
    if (started)
    {
        // FALSE never blocks; a caller passing TRUE for a pending read gets ERROR_IO_INCOMPLETE.
        if (!GetOverlappedResult(pipe, &operation, &moved, FALSE))
            error = GetLastError();
        return moved;
    }
    error = GetLastError();
    if (error != ERROR_IO_PENDING)
        return 0;
    return AwaitOverlapped(pipe, operation, wakeEvent, error);
}

} // namespace Tollmark::Varnock::Channel
