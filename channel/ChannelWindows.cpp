// The Windows transport of a channel: a named pipe in byte mode with one
// instance, opened for overlapped I/O at both ends. A DACL that admits only
// the current user takes the place of the private folder, and each end
// checks the other's user (the client's token, the pipe's owner), since the
// process id of a pipe's client cannot be trusted everywhere.

#include "channel/Channel.h"

#include "channel/ChannelError.h"
#include "channel/CommunicationChannel.h"
#include "common/platform/Prefault.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace Tollmark::Varnock::Channel
{
namespace
{

constexpr const char* PipePrefix = "\\\\.\\pipe\\";
constexpr std::size_t MostPipeNameBytes = 256;
constexpr DWORD PipeBufferBytes = 1 << 20;
constexpr std::size_t InboxBytes = 64 * 1024;

std::string SizeText(unsigned long long bytes)
{
    return std::to_string(bytes) + " bytes";
}

std::string SystemText(DWORD error)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length > 0 && text != nullptr ? std::string(text, length)
                                                       : "error " + std::to_string(error);
    LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.'))
        result.pop_back();
    return result;
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, DWORD error)
{
    throw ChannelError("Channel '" + path + "': " + what + " (" + SystemText(error) + ")");
}

std::string ResolvePipeName(const std::string& name)
{
    if (name.empty())
        throw ChannelError("Channel name is empty");
    std::string path;
    if (name.rfind(PipePrefix, 0) == 0)
    {
        path = name;
    }
    else
    {
        if (name.find('\\') != std::string::npos)
            throw ChannelError("Channel name '" + name +
                               "' contains '\\' (only a full pipe name \\\\.\\pipe\\... may)");
        // The pipes' counterpart of the channel folder: $VARNOCK_CHANNEL_DIR
        // names a group of pipes of its own (a test's, say).
        const char* group = std::getenv("VARNOCK_CHANNEL_DIR");
        path = std::string(PipePrefix) + (group != nullptr && *group != '\0' ? group : "varnock") +
               "\\" + name;
    }
    if (path.size() > MostPipeNameBytes)
        throw ChannelError("Channel path '" + path + "' is too long for a named pipe (" +
                           std::to_string(path.size()) + " bytes, at most " +
                           std::to_string(MostPipeNameBytes) + ")");
    return path;
}

// The user SID of a token, copied.
std::vector<unsigned char> TokenUserSid(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    std::vector<unsigned char> copy(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

// The SID of the user this process runs as; read once.
const std::vector<unsigned char>& OwnUserSid()
{
    static const std::vector<unsigned char> sid = []
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return std::vector<unsigned char>();
        auto user = TokenUserSid(token);
        CloseHandle(token);
        return user;
    }();
    if (sid.empty())
        throw ChannelError("Cannot read the user of this process (" + SystemText(GetLastError()) +
                           ")");
    return sid;
}

std::string SidText(PSID sid)
{
    char* text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, &text))
        return "an unknown user";
    std::string result = text;
    LocalFree(text);
    return result;
}

bool IsOwnUser(PSID sid)
{
    auto& own = OwnUserSid();
    return sid != nullptr && IsValidSid(sid) &&
           EqualSid(sid, const_cast<unsigned char*>(own.data())) != FALSE;
}

// A security descriptor whose DACL admits the current user alone, who also
// owns the pipe (an elevated token would otherwise make its group the owner).
class OwnUserOnly
{
public:
    OwnUserOnly()
    {
        auto& own = OwnUserSid();
        sid_ = own;
        const DWORD aclBytes = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                                  sid_.size() - sizeof(DWORD));
        acl_.resize(aclBytes);
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        if (!InitializeAcl(acl, aclBytes, ACL_REVISION) ||
            !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid_.data()) ||
            !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
            !SetSecurityDescriptorOwner(&descriptor_, sid_.data(), FALSE))
            throw ChannelError("Cannot make the access list of a channel (" +
                               SystemText(GetLastError()) + ")");
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    OwnUserOnly(const OwnUserOnly&) = delete;
    OwnUserOnly& operator=(const OwnUserOnly&) = delete;
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    std::vector<unsigned char> sid_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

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

HANDLE NewEvent(bool signalled = false)
{
    HANDLE event = CreateEventA(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
    if (event == nullptr)
        throw ChannelError("Cannot create an event for a channel (" + SystemText(GetLastError()) +
                           ")");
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

} // namespace

class Channel::Impl
{
public:
    Impl(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::uint32_t Read(void*& data);
    void Write(const void* data, long long length);
    void WriteParts(const void* const* parts, const int* lengths, int count);
    void FreeMessage();
    static int WaitForAny(Impl* const* channels, int count, int timeoutMs);
    void Close();

    const std::string& Info() const { return info_; }
    std::string LastError() const;
    void RememberError(const std::string& text);

private:
    class CallScope;
    struct Piece
    {
        const char* data;
        std::size_t size;
    };

    void Listen();
    void Connect();
    void EnsureConnected();
    void AcceptPeer();
    void CheckClientUser();
    // Waits for the overlapped operation `operation` on the pipe; the byte
    // count, or the system's error in `error` (ERROR_OPERATION_ABORTED once
    // the channel is closed).
    DWORD Complete(OVERLAPPED& operation, BOOL started, DWORD& error);
    void StartInboxRead();
    bool TakeInboxRead(DWORD& error);
    void ReceiveExact(char* destination, std::size_t count, bool atMessageStart);
    void SendFramed(const Piece* pieces, int count, std::uint32_t size);
    void SendAll(const char* data, std::size_t size);
    [[noreturn]] void FailTransfer(DWORD error, bool atMessageStart);
    void MarkBroken(const std::string& text);
    void ReleaseHandlesLocked();
    bool IsClosed() const;

    const std::string path_;
    const bool listening_;
    const int acceptTimeoutMs_;
    std::string info_;

    mutable std::mutex stateMutex_;
    bool closed_ = false;
    int callsInside_ = 0;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    // Signalled by Close: ends every wait of this channel.
    HANDLE wakeEvent_ = nullptr;
    std::string brokenText_;
    std::atomic<bool> connected_{false};

    std::mutex acceptMutex_;

    // The inbox is filled by one overlapped read at a time, which a wait for
    // messages may start and a later Read collects.
    std::mutex readMutex_;
    std::vector<char> inbox_;
    std::size_t inboxBegin_ = 0;
    std::size_t inboxEnd_ = 0;
    OVERLAPPED readOperation_{};
    bool readPending_ = false;
    DWORD readFailure_ = ERROR_SUCCESS; // a read that failed as it started

    std::mutex writeMutex_;
    OVERLAPPED writeOperation_{};

    std::mutex messageMutex_;
    void* message_ = nullptr;

    mutable std::mutex errorMutex_;
    std::string lastError_;
};

class Channel::Impl::CallScope
{
public:
    explicit CallScope(Impl& channel) : channel_(channel)
    {
        std::lock_guard lock(channel_.stateMutex_);
        if (channel_.closed_)
            throw ChannelError("Channel '" + channel_.path_ + "' has been closed");
        if (!channel_.brokenText_.empty())
            throw ChannelError(channel_.brokenText_);
        ++channel_.callsInside_;
    }
    ~CallScope()
    {
        std::lock_guard lock(channel_.stateMutex_);
        if (--channel_.callsInside_ == 0 && channel_.closed_)
            channel_.ReleaseHandlesLocked();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Impl& channel_;
};

Channel::Impl::Impl(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs)
    : path_(ResolvePipeName(name)), listening_(!openExisting), acceptTimeoutMs_(timeoutMs),
      inbox_(InboxBytes)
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
        ReleaseHandlesLocked();
        throw;
    }
    info_ = "Channel '" + path_ + "': " +
            (listening_ ? "created by this end, which accepts its peer"
                        : "opened by connecting to the end that created it") +
            "; this end " + (answersRequests ? "answers requests" : "sends requests");
}

Channel::Impl::~Impl()
{
    {
        std::lock_guard lock(stateMutex_);
        closed_ = true;
        ReleaseHandlesLocked();
    }
    std::free(message_);
}

void Channel::Impl::Listen()
{
    OwnUserOnly security;
    pipe_ = CreateNamedPipeA(
        path_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        PipeBufferBytes, PipeBufferBytes, 0, security.Attributes());
    if (pipe_ != INVALID_HANDLE_VALUE)
        return;
    const DWORD error = GetLastError();
    // The first instance is another process's (of this or another user).
    if (error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY)
        throw ChannelError("Channel '" + path_ +
                           "' is already in use: another process listens on it");
    Fail(path_, "cannot create the named pipe", error);
}

void Channel::Impl::Connect()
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
                               SystemText(error) + ")");
        if (error == ERROR_PIPE_BUSY)
            throw ChannelError("Channel '" + path_ +
                               "' is busy: its peer accepts no further connections now");
        if (error == ERROR_ACCESS_DENIED)
            throw ChannelError("Channel '" + path_ +
                               "' belongs to another user; connection refused (" +
                               SystemText(error) + ")");
        Fail(path_, "cannot connect", error);
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD status = GetSecurityInfo(pipe_, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION,
                                         &owner, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        Fail(path_, "cannot read who created the channel", status);
    const bool own = IsOwnUser(owner);
    const std::string ownerText = SidText(owner);
    LocalFree(descriptor);
    if (!own)
        throw ChannelError(
            "Channel '" + path_ + "' belongs to user " + ownerText + ", not to this user (" +
            SidText(const_cast<unsigned char*>(OwnUserSid().data())) + "); connection refused");
    connected_.store(true, std::memory_order_release);
}

void Channel::Impl::ReleaseHandlesLocked()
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

void Channel::Impl::Close()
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
        ReleaseHandlesLocked();
}

bool Channel::Impl::IsClosed() const
{
    std::lock_guard lock(stateMutex_);
    return closed_;
}

std::string Channel::Impl::LastError() const
{
    std::lock_guard lock(errorMutex_);
    return lastError_;
}

void Channel::Impl::RememberError(const std::string& text)
{
    std::lock_guard lock(errorMutex_);
    lastError_ = text;
}

void Channel::Impl::MarkBroken(const std::string& text)
{
    std::lock_guard lock(stateMutex_);
    brokenText_ = text;
    // The stream cannot be resynchronised; the peer learns it when the
    // channel is closed.
    CancelIoEx(pipe_, nullptr);
}

void Channel::Impl::FailTransfer(DWORD error, bool atMessageStart)
{
    if (IsClosed())
        throw ChannelError("Channel '" + path_ + "' has been closed");
    if (PeerGoneError(error))
        throw ChannelError("Channel '" + path_ + "': the peer has gone away (" +
                           (atMessageStart ? "connection closed"
                                           : "connection closed in the middle of a message") +
                           ")");
    throw ChannelError("Channel '" + path_ + "': " + SystemText(error));
}

DWORD Channel::Impl::Complete(OVERLAPPED& operation, BOOL started, DWORD& error)
{
    DWORD moved = 0;
    error = ERROR_SUCCESS;
    if (started)
    {
        if (!GetOverlappedResult(pipe_, &operation, &moved, FALSE))
            error = GetLastError();
        return moved;
    }
    error = GetLastError();
    if (error != ERROR_IO_PENDING)
        return 0;
    const HANDLE waited[2] = {operation.hEvent, wakeEvent_};
    if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0)
        CancelIoEx(pipe_, &operation);
    error = ERROR_SUCCESS;
    if (!GetOverlappedResult(pipe_, &operation, &moved, TRUE))
        error = GetLastError();
    return moved;
}

void Channel::Impl::EnsureConnected()
{
    if (connected_.load(std::memory_order_acquire))
        return;
    std::lock_guard accepting(acceptMutex_);
    if (!connected_.load(std::memory_order_acquire))
        AcceptPeer();
}

void Channel::Impl::AcceptPeer()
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
                Fail(path_, "cannot accept the peer", error);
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
                    Fail(path_, "cannot accept the peer", error);
            }
        }
        try
        {
            CheckClientUser();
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

// The client's user, from the token it connected with.
void Channel::Impl::CheckClientUser()
{
    if (!ImpersonateNamedPipeClient(pipe_))
        throw ChannelError("refused a connection whose user cannot be read (" +
                           SystemText(GetLastError()) + ")");
    HANDLE token = nullptr;
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) != FALSE;
    const DWORD openError = GetLastError();
    RevertToSelf();
    if (!opened)
        throw ChannelError("refused a connection whose user cannot be read (" +
                           SystemText(openError) + ")");
    const auto client = TokenUserSid(token);
    CloseHandle(token);
    PSID clientSid = client.empty() ? nullptr : const_cast<unsigned char*>(client.data());
    if (!IsOwnUser(clientSid))
        throw ChannelError("refused a connection from user " + SidText(clientSid) + " (only user " +
                           SidText(const_cast<unsigned char*>(OwnUserSid().data())) +
                           " may connect)");
}

void Channel::Impl::StartInboxRead()
{
    inboxBegin_ = inboxEnd_ = 0;
    ResetEvent(readOperation_.hEvent);
    const BOOL done =
        ReadFile(pipe_, inbox_.data(), static_cast<DWORD>(inbox_.size()), nullptr, &readOperation_);
    // Finished at once or pending: either way its result is collected later
    // (a failure too: GetOverlappedResult then reports it).
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    readPending_ = done || error == ERROR_IO_PENDING;
    if (!readPending_)
    {
        // Failed at once: the event tells waiters to come and see.
        SetEvent(readOperation_.hEvent);
        readFailure_ = error;
    }
}

bool Channel::Impl::TakeInboxRead(DWORD& error)
{
    DWORD moved = Complete(readOperation_, TRUE, error);
    readPending_ = false;
    if (error == ERROR_IO_INCOMPLETE)
    {
        // Still under way: wait for it or for the channel's end.
        const HANDLE waited[2] = {readOperation_.hEvent, wakeEvent_};
        if (WaitForMultipleObjects(2, waited, FALSE, INFINITE) != WAIT_OBJECT_0)
            CancelIoEx(pipe_, &readOperation_);
        error = ERROR_SUCCESS;
        if (!GetOverlappedResult(pipe_, &readOperation_, &moved, TRUE))
            error = GetLastError();
    }
    if (error == ERROR_SUCCESS && moved == 0)
        error = ERROR_BROKEN_PIPE;
    inboxEnd_ = error == ERROR_SUCCESS ? moved : 0;
    return error == ERROR_SUCCESS;
}

std::uint32_t Channel::Impl::Read(void*& data)
{
    std::lock_guard reading(readMutex_);
    CallScope scope(*this);
    EnsureConnected();

    unsigned char header[4];
    ReceiveExact(reinterpret_cast<char*>(header), sizeof header, true);
    const std::uint32_t size = std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 |
                               std::uint32_t(header[2]) << 16 | std::uint32_t(header[3]) << 24;
    if (size > kMaxMessageBytes)
    {
        const std::string text = "Channel '" + path_ + "': the peer sent a message of " +
                                 SizeText(size) + ", more than the limit of " +
                                 SizeText(kMaxMessageBytes) + "; the channel is unusable now";
        MarkBroken(text);
        throw ChannelError(text);
    }
    char* bytes = static_cast<char*>(std::malloc(std::max<std::size_t>(size, 1)));
    if (bytes == nullptr)
    {
        const std::string text = "Channel '" + path_ + "': cannot allocate " + SizeText(size) +
                                 " for a message; the channel is unusable now";
        MarkBroken(text);
        throw ChannelError(text);
    }
    try
    {
        ReceiveExact(bytes, size, false);
    }
    catch (...)
    {
        std::free(bytes);
        throw;
    }
    {
        std::lock_guard lock(messageMutex_);
        std::free(message_);
        message_ = bytes;
    }
    data = bytes;
    return size;
}

void Channel::Impl::ReceiveExact(char* destination, std::size_t count, bool atMessageStart)
{
    while (count > 0)
    {
        if (inboxBegin_ < inboxEnd_)
        {
            const std::size_t taken = std::min(count, inboxEnd_ - inboxBegin_);
            std::memcpy(destination, inbox_.data() + inboxBegin_, taken);
            inboxBegin_ += taken;
            destination += taken;
            count -= taken;
            atMessageStart = false;
            continue;
        }
        if (!readPending_)
        {
            if (readFailure_ != ERROR_SUCCESS)
            {
                const DWORD error = readFailure_;
                readFailure_ = ERROR_SUCCESS;
                FailTransfer(error, atMessageStart);
            }
            StartInboxRead();
            if (!readPending_)
                continue;
        }
        DWORD error = ERROR_SUCCESS;
        if (!TakeInboxRead(error))
            FailTransfer(error, atMessageStart);
    }
}

void Channel::Impl::Write(const void* data, long long length)
{
    if (length < 0)
        throw ChannelError("Channel '" + path_ + "': a message cannot have a negative length (" +
                           std::to_string(length) + ")");
    if (static_cast<unsigned long long>(length) > kMaxMessageBytes)
        throw ChannelError("Channel '" + path_ + "': a message of " + SizeText(length) +
                           " is larger than the limit of " + SizeText(kMaxMessageBytes) +
                           "; nothing was sent");
    if (data == nullptr && length > 0)
        throw ChannelError("Channel '" + path_ + "': no data given for a message of " +
                           SizeText(length));
    const Piece piece{static_cast<const char*>(data), static_cast<std::size_t>(length)};
    SendFramed(&piece, length > 0 ? 1 : 0, static_cast<std::uint32_t>(length));
}

void Channel::Impl::WriteParts(const void* const* parts, const int* lengths, int count)
{
    if (count < 0 || count > kMaxMessageParts ||
        (count > 0 && (parts == nullptr || lengths == nullptr)))
        throw ChannelError("Channel '" + path_ + "': a message is made of 0 to " +
                           std::to_string(kMaxMessageParts) + " parts given with their lengths (" +
                           std::to_string(count) + " parts given)");
    Piece pieces[kMaxMessageParts];
    int used = 0;
    unsigned long long total = 0;
    for (int i = 0; i < count; ++i)
    {
        if (lengths[i] < 0)
            throw ChannelError("Channel '" + path_ + "': part " + std::to_string(i) +
                               " of a message cannot have a negative length (" +
                               std::to_string(lengths[i]) + ")");
        if (parts[i] == nullptr && lengths[i] > 0)
            throw ChannelError("Channel '" + path_ + "': no data given for part " +
                               std::to_string(i) + " of " + SizeText(lengths[i]));
        total += static_cast<unsigned long long>(lengths[i]);
        if (lengths[i] > 0)
            pieces[used++] = {static_cast<const char*>(parts[i]),
                              static_cast<std::size_t>(lengths[i])};
    }
    if (total > kMaxMessageBytes)
        throw ChannelError("Channel '" + path_ + "': a message of " + SizeText(total) +
                           " is larger than the limit of " + SizeText(kMaxMessageBytes) +
                           "; nothing was sent");
    SendFramed(pieces, used, static_cast<std::uint32_t>(total));
}

// The length header and the pieces: small messages joined into one write,
// larger ones written piece by piece (the write lock keeps them together).
void Channel::Impl::SendFramed(const Piece* pieces, int count, std::uint32_t size)
{
    std::lock_guard writing(writeMutex_);
    CallScope scope(*this);
    EnsureConnected();

    const unsigned char header[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    if (size <= InboxBytes)
    {
        char joined[4 + InboxBytes];
        std::memcpy(joined, header, sizeof header);
        std::size_t at = sizeof header;
        for (int i = 0; i < count; ++i)
        {
            std::memcpy(joined + at, pieces[i].data, pieces[i].size);
            at += pieces[i].size;
        }
        SendAll(joined, at);
        return;
    }
    SendAll(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < count; ++i)
        SendAll(pieces[i].data, pieces[i].size);
}

void Channel::Impl::SendAll(const char* data, std::size_t size)
{
    while (size > 0)
    {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        ResetEvent(writeOperation_.hEvent);
        const BOOL started = WriteFile(pipe_, data, chunk, nullptr, &writeOperation_);
        DWORD error = ERROR_SUCCESS;
        const DWORD written = Complete(writeOperation_, started, error);
        if (error != ERROR_SUCCESS)
            FailTransfer(error, true);
        if (written == 0)
            FailTransfer(ERROR_NO_DATA, true);
        data += written;
        size -= written;
    }
}

int Channel::Impl::WaitForAny(Impl* const* channels, int count, int timeoutMs)
{
    if (count < 1 || count > kMaxWaitedChannels)
        throw ChannelError("A wait for messages watches 1 to " + std::to_string(kMaxWaitedChannels) +
                           " channels (" + std::to_string(count) + " given)");
    std::optional<CallScope> inside[kMaxWaitedChannels];
    HANDLE events[kMaxWaitedChannels];
    for (int i = 0; i < count; ++i)
    {
        Impl& channel = *channels[i];
        try
        {
            inside[i].emplace(channel);
        }
        catch (const ChannelError&)
        {
            return i; // closed or broken: its Read fails at once, with the reason
        }
        channel.EnsureConnected();
        {
            // A reader inside Read has its own read under way, whose event
            // is the one waited on below.
            std::unique_lock reading(channel.readMutex_, std::try_to_lock);
            if (reading.owns_lock())
            {
                if (channel.inboxBegin_ < channel.inboxEnd_)
                    return i;
                if (!channel.readPending_ && channel.readFailure_ == ERROR_SUCCESS)
                    channel.StartInboxRead();
            }
        }
        events[i] = channel.readOperation_.hEvent;
    }
    const DWORD outcome =
        WaitForMultipleObjects(static_cast<DWORD>(count), events, FALSE,
                               timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (outcome >= WAIT_OBJECT_0 && outcome < WAIT_OBJECT_0 + static_cast<DWORD>(count))
        return static_cast<int>(outcome - WAIT_OBJECT_0);
    return -1;
}

void Channel::Impl::FreeMessage()
{
    std::lock_guard lock(messageMutex_);
    std::free(message_);
    message_ = nullptr;
}

// The channel itself only hands each call to its transport.
Channel::Channel(const std::string& name, bool answersRequests, bool openExisting, int timeoutMs)
    : impl_(std::make_unique<Impl>(name, answersRequests, openExisting, timeoutMs))
{
}

Channel::~Channel() = default;

std::uint32_t Channel::Read(void*& data)
{
    return impl_->Read(data);
}

void Channel::Write(const void* data, long long length)
{
    impl_->Write(data, length);
}

void Channel::WriteParts(const void* const* parts, const int* lengths, int count)
{
    impl_->WriteParts(parts, lengths, count);
}

void Channel::FreeMessage()
{
    impl_->FreeMessage();
}

int Channel::WaitForAny(Channel* const* channels, int count, int timeoutMs)
{
    Impl* impls[kMaxWaitedChannels];
    const int watched = std::clamp(count, 0, kMaxWaitedChannels);
    for (int i = 0; i < watched; ++i)
        impls[i] = channels[i]->impl_.get();
    return Impl::WaitForAny(impls, count, timeoutMs);
}

void Channel::Close()
{
    impl_->Close();
}

const std::string& Channel::Info() const
{
    return impl_->Info();
}

std::string Channel::LastError() const
{
    return impl_->LastError();
}

void Channel::RememberError(const std::string& text)
{
    impl_->RememberError(text);
}

} // namespace Tollmark::Varnock::Channel
