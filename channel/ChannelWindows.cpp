// The Windows transport of a channel: a named pipe in byte mode with one
// instance, opened for overlapped I/O at both ends. This end creates the pipe
// and accepts its peer, or connects to it, checks the other end's user
// (PipeSecurityWindows.cpp) and closes it.

#include "channel/PipeChannel.h"

#include "channel/PipeIo.h"
#include "channel/PipeName.h"
#include "channel/PipeSecurity.h"
#include "common/platform/SystemError.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace Tollmark::Varnock::Channel
{
namespace
{

constexpr DWORD kPipeBufferBytes = 1 << 20;

// The library stays loaded for good: its registry of handles must outlive a
// FreeLibrary while other code of the process still holds channels.
void PinLibrary()
{
    static const bool pinned = []
    {
        HMODULE self = nullptr;
        return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                      GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCSTR>(&PinLibrary), &self) != FALSE;
    }();
    (void)pinned;
}

} // namespace

std::unique_ptr<ChannelTransport> ChannelTransport::Open(const std::string& name,
                                                         bool answersRequests, bool openExisting,
                                                         int timeoutMs)
{
    return std::make_unique<PipeChannel>(name, answersRequests, openExisting, timeoutMs);
}

PipeChannel::PipeChannel(const std::string& name, bool answersRequests, bool openExisting,
                         int timeoutMs)
    : ChannelTransport(ResolvePipeName(name), answersRequests, openExisting, timeoutMs, false)
{
    PinLibrary();
    wakeEvent_ = NewEvent();
    try
    {
        readOperation_.hEvent = NewEvent(true);
        writeOperation_.hEvent = NewEvent();
        if (listening_)
            Listen();
        else
            Connect();
    }
    catch (...)
    {
        ReleaseLocked();
        throw;
    }
}

PipeChannel::~PipeChannel()
{
    std::lock_guard lock(stateMutex_);
    closed_ = true;
    ReleaseLocked();
}

void PipeChannel::Listen()
{
    OwnUserOnly security;
    pipe_ = CreateNamedPipeA(
        path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        kPipeBufferBytes, kPipeBufferBytes, 0, security.Attributes());
    if (pipe_ != INVALID_HANDLE_VALUE)
        return;
    const DWORD error = GetLastError();
    // The first instance is another process's (of this or another user).
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY)
        throw ChannelError("Channel '" + path_ +
                           "' is already in use: another process listens on it");
    FailPipe(path_, "cannot create the named pipe", error);
}

void PipeChannel::Connect()
{
    // Identification only: the creator may learn who connects, never act as
    // this process.
    pipe_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                        nullptr);
    if (pipe_ == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            throw ChannelError("Channel '" + path_ + "' does not exist: no peer has created it (" +
                               Common::Platform::SystemErrorText(error) + ")");
        if (error == ERROR_PIPE_BUSY)
            throw ChannelError("Channel '" + path_ +
                               "' is busy: its peer accepts no further connections now");
        if (error == ERROR_ACCESS_DENIED)
            throw ChannelError("Channel '" + path_ +
                               "' belongs to another user; connection refused (" +
                               Common::Platform::SystemErrorText(error) + ")");
        FailPipe(path_, "cannot connect", error);
    }
    CheckPipeOwner(pipe_, path_);
    connected_.store(true, std::memory_order_release);
}

void PipeChannel::ReleaseLocked()
{
    if (pipe_ != INVALID_HANDLE_VALUE && pipe_ != nullptr)
    {
        // An overlapped read may still write into the inbox: it ends first.
        CancelIoEx(pipe_, nullptr);
        if (readPending_)
        {
            DWORD moved = 0;
            GetOverlappedResult(pipe_, &readOperation_, &moved, TRUE);
            readPending_ = false;
        }
        if (listening_)
            DisconnectNamedPipe(pipe_);
    }
    CloseIfOpen(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
    CloseIfOpen(wakeEvent_);
    CloseIfOpen(readOperation_.hEvent);
    CloseIfOpen(writeOperation_.hEvent);
}

void PipeChannel::Close()
{
    std::lock_guard lock(stateMutex_);
    if (closed_)
        return;
    closed_ = true;
    // The wake event ends every wait, now or later; cancelling ends the
    // transfers under way.
    SetEvent(wakeEvent_);
    if (pipe_ != INVALID_HANDLE_VALUE)
        CancelIoEx(pipe_, nullptr);
    if (callsInside_ == 0)
        ReleaseLocked();
}

void PipeChannel::MarkBroken(const std::string& text)
{
    std::lock_guard lock(stateMutex_);
    brokenText_ = text;
    // The stream cannot be resynchronised; the peer learns it when the
    // channel is closed.
    CancelIoEx(pipe_, nullptr);
}

void PipeChannel::FailTransfer(DWORD error, bool atMessageStart)
{
    if (IsClosed())
        throw ChannelError("Channel '" + path_ + "' has been closed");
    if (PeerGoneError(error))
        throw ChannelError("Channel '" + path_ + "': the peer has gone away (" +
                           (atMessageStart ? "connection closed"
                                           : "connection closed in the middle of a message") +
                           ")");
    throw ChannelError("Channel '" + path_ + "': " + Common::Platform::SystemErrorText(error));
}

void PipeChannel::AcceptPeer()
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(acceptTimeoutMs_, 0));
    std::string refused;
    OVERLAPPED accept{};
    accept.hEvent = NewEvent();
    struct EventCloser
    {
        HANDLE& event;
        ~EventCloser() { CloseIfOpen(event); }
    } closer{accept.hEvent};
    for (;;)
    {
        DWORD waitMs = INFINITE;
        if (acceptTimeoutMs_ >= 0)
        {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            waitMs = static_cast<DWORD>(std::max<long long>(left, 0));
        }
        ResetEvent(accept.hEvent);
        bool connected = false;
        if (!ConnectNamedPipe(pipe_, &accept))
        {
            const DWORD error = GetLastError();
            // A client that connected and has left already (ERROR_NO_DATA)
            // is accepted as well: what it wrote is still to be read.
            if (error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA)
            {
                connected = true;
            }
            else if (error != ERROR_IO_PENDING)
            {
                if (IsClosed())
                    throw ChannelError("Channel '" + path_ + "' has been closed");
                FailPipe(path_, "cannot accept the peer", error);
            }
        }
        else
        {
            connected = true;
        }
        if (!connected)
        {
            const HANDLE waited[2] = {accept.hEvent, wakeEvent_};
            const DWORD outcome = WaitForMultipleObjects(2, waited, FALSE, waitMs);
            if (outcome != WAIT_OBJECT_0)
            {
                CancelIoEx(pipe_, &accept);
                DWORD moved = 0;
                GetOverlappedResult(pipe_, &accept, &moved, TRUE);
                if (outcome == WAIT_OBJECT_0 + 1)
                    throw ChannelError("Channel '" + path_ + "' has been closed");
                throw ChannelError("Channel '" + path_ + "': no peer connected within " +
                                   std::to_string(acceptTimeoutMs_) + " ms" +
                                   (refused.empty() ? "" : "; " + refused));
            }
            DWORD moved = 0;
            if (!GetOverlappedResult(pipe_, &accept, &moved, FALSE))
            {
                const DWORD error = GetLastError();
                if (error != ERROR_NO_DATA)
                    FailPipe(path_, "cannot accept the peer", error);
            }
        }
        try
        {
            CheckClientUser(pipe_);
        }
        catch (const ChannelError& error)
        {
            DisconnectNamedPipe(pipe_);
            refused = error.what();
            RememberError("Channel '" + path_ + "': " + refused);
            continue;
        }
        std::lock_guard lock(stateMutex_);
        if (closed_)
            throw ChannelError("Channel '" + path_ + "' has been closed");
        connected_.store(true, std::memory_order_release);
        return;
    }
}

} // namespace Tollmark::Varnock::Channel
