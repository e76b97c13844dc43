#include "sim/server/HislipServer.h"

#include "sim/core/ScpiErrors.h"
#include "sim/core/ScpiFramer.h"
#include "sim/server/HislipChannel.h"

#include "toolkit/platform/WakePipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>

namespace Tollmark::Varnock::Sim
{

using Tollmark::Varnock::Toolkit::Hislip::ErrorCode;
using Tollmark::Varnock::Toolkit::Hislip::FatalErrorCode;
using Tollmark::Varnock::Toolkit::Hislip::Header;
using Tollmark::Varnock::Toolkit::Hislip::MessageType;

namespace
{
constexpr std::uint8_t kMessageAvailable = 0x10; // MAV in the status byte
constexpr std::uint8_t kMasterSummary = 0x40;    // MSS
// How much of a payload one read hands to the framer.
constexpr std::size_t kFeedPiece = 1u << 20;

std::string TypeText(const Header& header)
{
    return std::string(Tollmark::Varnock::Toolkit::Hislip::MessageTypeName(header.type)) + " (" +
           std::to_string(header.type) + ")";
}

std::string HexId(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

// Messages the client may not send, or that this server does not know.
ErrorCode Unrecognised(std::uint8_t type)
{
    return type >= 128 ? ErrorCode::UnrecognizedVendorMessage : ErrorCode::UnrecognizedMessageType;
}

bool SendError(HislipChannel& channel, ErrorCode code, const std::string& text)
{
    return channel.Send(MessageType::Error, static_cast<std::uint8_t>(code), 0, text);
}

} // namespace

struct HislipServer::Session
{
    std::uint16_t id = 0;
    std::string tag; // "hislip session N" for the log
    std::shared_ptr<HislipChannel> sync;
    std::unique_ptr<ScpiSession> engine;
    HislipLocks* locks = nullptr;

    std::mutex mutex; // guards async
    std::shared_ptr<HislipChannel> async;

    std::atomic<bool> asyncJoined{false};
    std::atomic<bool> clearing{false};    // AsyncDeviceClear seen, DeviceClearComplete not yet
    std::atomic<bool> closing{false};     // the session ends
    std::atomic<bool> undelivered{false}; // an answer went out; no RMT-delivered since
    std::atomic<std::uint64_t> clientMaximum{0}; // 0: the client has not told it
    // Makes the synchronous thread look at the flags.
    Tollmark::Varnock::Toolkit::Platform::WakePipe wake{"hislip session"};

    void Poke() { wake.Poke(); }

    std::shared_ptr<HislipChannel> AsyncChannel()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return async;
    }

    void Close()
    {
        closing = true;
        Poke();
        locks->Wake();
        sync->Shutdown();
        if (auto a = AsyncChannel())
            a->Shutdown();
    }

    // FatalError on both channels, then the session ends.
    void Fatal(FatalErrorCode code, const std::string& text)
    {
        const auto control = static_cast<std::uint8_t>(code);
        sync->Send(MessageType::FatalError, control, 0, text);
        if (auto a = AsyncChannel())
            a->Send(MessageType::FatalError, control, 0, text);
        Close();
    }
};

// The synchronous channel of one session: program messages in, answers out.
class SyncChannelServer
{
public:
    SyncChannelServer(HislipServer& server, HislipServer::Session& session, int stopFd)
        : server_(server), session_(session), channel_(*session.sync), stopFd_(stopFd)
    {
    }

    void Run();

private:
    // False when the session ends.
    bool TakeData(const Header& header);
    void EndOfMessage();
    void Execute(const FramedMessage& message);
    bool WaitFor(std::chrono::milliseconds delay);
    void Answer(const std::string& bytes);
    void CompleteClear();
    bool Discarding() const { return ending_ || session_.clearing || session_.closing; }
    void Log(const std::string& text) { server_.LogLine(session_.tag + text); }

    HislipServer& server_;
    HislipServer::Session& session_;
    HislipChannel& channel_;
    int stopFd_;
    ScpiFramer framer_;
    std::uint32_t messageId_ = Tollmark::Varnock::Toolkit::Hislip::kInitialMessageId;
    bool ending_ = false;
};

// The asynchronous channel of one session.
class AsyncChannelServer
{
public:
    AsyncChannelServer(HislipServer& server, HislipServer::Session& session, HislipChannel& channel)
        : server_(server), session_(session), channel_(channel)
    {
    }

    void Run();

private:
    // False when the session ends.
    bool Handle(const Header& header, const std::string& payload);
    std::uint8_t StatusByte(const Header& query);
    void Log(const std::string& text) { server_.LogLine(session_.tag + text); }

    HislipServer& server_;
    HislipServer::Session& session_;
    HislipChannel& channel_;
};

void SyncChannelServer::Run()
{
    for (;;)
    {
        Header header;
        const auto read = channel_.ReadHeader(header);
        if (read == HislipChannel::HeaderRead::Closed)
        {
            if (channel_.IdledOut())
            {
                Log(" idle for " + DurationText(server_.settings_.idleTimeout) + ": closed");
                session_.Close();
            }
            else if (!session_.closing)
                Log(framer_.MidMessage() ? " disconnected in the middle of a message"
                                         : " disconnected");
            return;
        }
        if (read == HislipChannel::HeaderRead::NoPrologue)
        {
            Log(": message without the HiSLIP prologue on the synchronous channel");
            session_.Fatal(FatalErrorCode::PoorlyFormedHeader,
                           "message without the HiSLIP prologue");
            return;
        }
        if (server_.verbose_ && !header.Is(MessageType::Data) && !header.Is(MessageType::DataEnd))
            Log(" sync < " + TypeText(header));

        const bool dataLike = header.Is(MessageType::Data) || header.Is(MessageType::DataEnd) ||
                              header.Is(MessageType::Trigger) ||
                              header.Is(MessageType::DeviceClearComplete);
        if (dataLike && !session_.asyncJoined)
        {
            Log(": " + TypeText(header) + " before the asynchronous channel was opened");
            session_.Fatal(FatalErrorCode::ConnectionWithoutBothChannels,
                           TypeText(header) + " before both channels of the session were open");
            return;
        }
        if (header.Is(MessageType::Data) || header.Is(MessageType::DataEnd) ||
            header.Is(MessageType::Trigger))
        {
            if (!TakeData(header))
                return;
            continue;
        }
        if (header.payloadLength > server_.settings_.maximumControlPayload &&
            !header.Is(MessageType::Error) && !header.Is(MessageType::FatalError))
        {
            const std::string text = TypeText(header) + " payload of " +
                                     std::to_string(header.payloadLength) +
                                     " bytes is larger than the limit of " +
                                     std::to_string(server_.settings_.maximumControlPayload);
            Log(": " + text);
            if (!SendError(channel_, ErrorCode::MessageTooLarge, text) ||
                !channel_.Skip(header.payloadLength))
                return;
            continue;
        }
        std::string payload;
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(header.payloadLength, server_.settings_.maximumControlPayload));
        if (!channel_.ReadExact(kept, payload) || !channel_.Skip(header.payloadLength - kept))
            return;

        switch (static_cast<MessageType>(header.type))
        {
        case MessageType::DeviceClearComplete:
            CompleteClear();
            break;
        case MessageType::Initialize:
        case MessageType::AsyncInitialize:
            Log(": " + TypeText(header) + " in an open session");
            session_.Fatal(FatalErrorCode::InvalidInitializationSequence,
                           TypeText(header) + " in an open session");
            return;
        case MessageType::FatalError:
            Log(": the client ended the session with FatalError " + std::to_string(header.control) +
                ": " + Printable(payload));
            session_.Close();
            return;
        case MessageType::Error:
            Log(": the client reported error " + std::to_string(header.control) + ": " +
                Printable(payload));
            break;
        default:
        {
            const std::string text = "message type " + std::to_string(header.type) +
                                     " is not accepted on the synchronous channel";
            Log(": " + text);
            if (!SendError(channel_, Unrecognised(header.type), text))
                return;
            break;
        }
        }
    }
}

bool SyncChannelServer::TakeData(const Header& header)
{
    const HislipSettings& settings = server_.settings_;
    if (header.payloadLength > settings.maximumMessageSize)
    {
        const std::string text =
            TypeText(header) + " payload of " + std::to_string(header.payloadLength) +
            " bytes is larger than the limit of " + std::to_string(settings.maximumMessageSize);
        Log(": " + text);
        // The message is dropped whole: a program message it began is cut off.
        framer_ = ScpiFramer{};
        return SendError(channel_, ErrorCode::MessageTooLarge, text) &&
               channel_.Skip(header.payloadLength);
    }
    if ((header.control & Tollmark::Varnock::Toolkit::Hislip::kControlRmtDelivered) != 0)
        session_.undelivered = false;
    messageId_ = header.parameter;
    if (header.Is(MessageType::Trigger) || session_.clearing)
        return channel_.Skip(header.payloadLength);

    std::uint64_t left = header.payloadLength;
    while (left > 0)
    {
        const std::string_view piece =
            channel_.ReadSome(static_cast<std::size_t>(std::min<std::uint64_t>(left, kFeedPiece)));
        if (piece.empty())
            return false;
        left -= piece.size();
        if (server_.verbose_)
            Log(" < " + TypeText(header) + " id " + HexId(header.parameter) + ": " +
                Printable(piece));
        if (!Discarding())
            framer_.Feed(piece, [this](FramedMessage&& message) { Execute(message); });
    }
    if (header.Is(MessageType::DataEnd) && !Discarding())
        EndOfMessage();
    return !ending_;
}

void SyncChannelServer::EndOfMessage()
{
    if (!framer_.MidMessage())
        return;
    const auto sink = [this](FramedMessage&& message) { Execute(message); };
    framer_.Feed("\n", sink);
    if (framer_.MidMessage())
    {
        // END inside a quoted string or a block: the message is incomplete.
        framer_ = ScpiFramer{};
        Execute(FramedMessage{{}, CommandError, "END inside a string or a block"});
    }
}

void SyncChannelServer::Execute(const FramedMessage& message)
{
    if (Discarding())
        return;
    Reply reply = session_.engine->Execute(message);
    if (reply.delay.count() > 0 && !WaitFor(reply.delay))
        return;
    if (reply.close)
    {
        Log(" dropped (fault: drop after " +
            std::to_string(server_.instrument_.Faults().dropAfter) + " commands)");
        ending_ = true;
        session_.Close();
        return;
    }
    if (!reply.bytes.empty())
        Answer(reply.bytes);
}

bool SyncChannelServer::WaitFor(std::chrono::milliseconds delay)
{
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;)
    {
        if (Discarding())
            return false;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {session_.wake.ReadFd(), POLLIN, 0}};
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
            return false;
        if (fds[0].revents != 0)
        {
            ending_ = true;
            return false;
        }
        if (fds[1].revents != 0 && !Discarding())
            session_.wake.Drain(); // left over from an earlier clear
    }
}

void SyncChannelServer::Answer(const std::string& bytes)
{
    std::size_t piece = server_.settings_.answerPiece;
    const std::uint64_t clientMaximum = session_.clientMaximum;
    if (clientMaximum > 0)
        piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            clientMaximum - std::min<std::uint64_t>(
                                clientMaximum, Tollmark::Varnock::Toolkit::Hislip::kHeaderSize),
            1, piece));
    if (server_.verbose_)
        Log(" > id " + HexId(messageId_) + ": " + Printable(bytes));
    session_.undelivered = true;
    for (std::size_t offset = 0; offset < bytes.size(); offset += piece)
    {
        if (Discarding())
            return; // a device clear drops the rest of the answer
        const bool last = bytes.size() - offset <= piece;
        if (!channel_.Send(last ? MessageType::DataEnd : MessageType::Data, 0, messageId_,
                           std::string_view(bytes).substr(offset, piece)))
        {
            Log(" gone while answering");
            ending_ = true;
            return;
        }
    }
}

void SyncChannelServer::CompleteClear()
{
    framer_ = ScpiFramer{};
    session_.undelivered = false;
    session_.wake.Drain();
    session_.clearing = false;
    messageId_ = Tollmark::Varnock::Toolkit::Hislip::kInitialMessageId;
    // Control 0: the session stays in synchronized mode.
    channel_.Send(MessageType::DeviceClearAcknowledge, 0, 0);
    Log(": device clear");
}

void AsyncChannelServer::Run()
{
    const HislipSettings& settings = server_.settings_;
    for (;;)
    {
        Header header;
        const auto read = channel_.ReadHeader(header);
        if (read == HislipChannel::HeaderRead::Closed)
        {
            if (!session_.closing)
                Log(" closed its asynchronous channel");
            return;
        }
        if (read == HislipChannel::HeaderRead::NoPrologue)
        {
            Log(": message without the HiSLIP prologue on the asynchronous channel");
            session_.Fatal(FatalErrorCode::PoorlyFormedHeader,
                           "message without the HiSLIP prologue");
            return;
        }
        if (server_.verbose_)
            Log(" async < " + TypeText(header));
        if (header.payloadLength > settings.maximumControlPayload &&
            !header.Is(MessageType::Error) && !header.Is(MessageType::FatalError))
        {
            const std::string text = TypeText(header) + " payload of " +
                                     std::to_string(header.payloadLength) +
                                     " bytes is larger than the limit of " +
                                     std::to_string(settings.maximumControlPayload);
            Log(": " + text);
            if (!SendError(channel_, ErrorCode::MessageTooLarge, text) ||
                !channel_.Skip(header.payloadLength))
                return;
            continue;
        }
        std::string payload;
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(header.payloadLength, settings.maximumControlPayload));
        if (!channel_.ReadExact(kept, payload) || !channel_.Skip(header.payloadLength - kept))
            return;
        if (!Handle(header, payload))
            return;
    }
}

std::uint8_t AsyncChannelServer::StatusByte(const Header& query)
{
    if ((query.control & Tollmark::Varnock::Toolkit::Hislip::kControlRmtDelivered) != 0)
        session_.undelivered = false;
    std::uint8_t status = 0;
    std::uint8_t enable = 0;
    {
        std::lock_guard<std::mutex> guard(server_.instrument_.Mutex());
        status = session_.engine->StatusByte();
        enable = session_.engine->ServiceRequestEnable();
    }
    if (session_.undelivered)
    {
        status |= kMessageAvailable;
        if ((enable & kMessageAvailable) != 0)
            status |= kMasterSummary;
    }
    return status;
}

bool AsyncChannelServer::Handle(const Header& header, const std::string& payload)
{
    switch (static_cast<MessageType>(header.type))
    {
    case MessageType::AsyncMaximumMessageSize:
    {
        if (payload.size() != Tollmark::Varnock::Toolkit::Hislip::kMaximumMessageSizePayload)
            return SendError(channel_, ErrorCode::Unidentified,
                             "AsyncMaximumMessageSize carries " + std::to_string(payload.size()) +
                                 " bytes instead of 8");
        session_.clientMaximum = Tollmark::Varnock::Toolkit::Hislip::DecodeU64(
            reinterpret_cast<const std::uint8_t*>(payload.data()));
        const auto ours =
            Tollmark::Varnock::Toolkit::Hislip::EncodeU64(server_.settings_.maximumMessageSize);
        return channel_.Send(
            MessageType::AsyncMaximumMessageSizeResponse, 0, 0,
            std::string_view(reinterpret_cast<const char*>(ours.data()), ours.size()));
    }
    case MessageType::AsyncDeviceClear:
        session_.clearing = true;
        session_.Poke();
        // Control 0: this server prefers synchronized mode.
        return channel_.Send(MessageType::AsyncDeviceClearAcknowledge, 0, 0);
    case MessageType::AsyncStatusQuery:
        return channel_.Send(MessageType::AsyncStatusResponse, StatusByte(header), 0);
    case MessageType::AsyncLock:
    {
        LockOutcome outcome = LockOutcome::Error;
        if (header.control == 1)
            outcome = server_.locks_.Request(session_.id, payload,
                                             std::chrono::milliseconds(header.parameter),
                                             session_.closing);
        else if (header.control == 0)
            outcome = server_.locks_.Release(session_.id);
        if (server_.verbose_)
            Log(": lock " + std::string(header.control == 1 ? "request" : "release") +
                (payload.empty() ? "" : " '" + Printable(payload) + "'") + " answers " +
                std::to_string(static_cast<int>(outcome)));
        return channel_.Send(MessageType::AsyncLockResponse, static_cast<std::uint8_t>(outcome), 0);
    }
    case MessageType::AsyncLockInfo:
    {
        const HislipLocks::Info info = server_.locks_.Snapshot();
        return channel_.Send(MessageType::AsyncLockInfoResponse, info.exclusive ? 1 : 0,
                             info.holders);
    }
    case MessageType::AsyncRemoteLocalControl:
        // The simulated front panel has no local mode to switch.
        return channel_.Send(MessageType::AsyncRemoteLocalResponse, 0, 0);
    case MessageType::Initialize:
    case MessageType::AsyncInitialize:
        Log(": " + TypeText(header) + " in an open session");
        session_.Fatal(FatalErrorCode::InvalidInitializationSequence,
                       TypeText(header) + " in an open session");
        return false;
    case MessageType::FatalError:
        Log(": the client ended the session with FatalError " + std::to_string(header.control) +
            ": " + Printable(payload));
        session_.Close();
        return false;
    case MessageType::Error:
        Log(": the client reported error " + std::to_string(header.control) + ": " +
            Printable(payload));
        return true;
    default:
    {
        const std::string text = "message type " + std::to_string(header.type) +
                                 " is not accepted on the asynchronous channel";
        Log(": " + text);
        return SendError(channel_, Unrecognised(header.type), text);
    }
    }
}

HislipServer::HislipServer(Instrument& instrument, std::uint16_t port, std::ostream& log,
                           bool verbose, HislipSettings settings)
    : instrument_(instrument), verbose_(verbose), settings_(settings),
      core_(port, " for HiSLIP", log, "hislip: ")
{
    core_.ServeOnlyUser(settings_.onlyUser);
}

void HislipServer::Connection::Interrupt()
{
    channel->Shutdown();
}

void HislipServer::Run(int stopFd)
{
    core_.AcceptUntilStopped(stopFd,
                             [&](int fd, std::uint16_t)
                             {
                                 auto connection = std::make_unique<Connection>();
                                 connection->channel = std::make_shared<HislipChannel>(fd);
                                 connection->channel->SetIdleTimeout(settings_.idleTimeout);
                                 core_.Serve(std::move(connection), [this, stopFd](Connection& c)
                                             { ServeConnection(c.channel, stopFd); });
                             });
    stopping_ = true;
    {
        std::lock_guard<std::mutex> guard(sessionsMutex_);
        for (auto& [id, weak] : sessions_)
            if (auto session = weak.lock())
                session->Close();
    }
    core_.Stop();
}

void HislipServer::ServeConnection(const std::shared_ptr<HislipChannel>& channel, int stopFd)
{
    Header header;
    const auto read = channel->ReadHeader(header);
    if (read == HislipChannel::HeaderRead::Closed)
        return;
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    if (read == HislipChannel::HeaderRead::NoPrologue)
    {
        LogLine("hislip: message without the HiSLIP prologue on a new connection" + from);
        channel->Send(MessageType::FatalError,
                      static_cast<std::uint8_t>(FatalErrorCode::PoorlyFormedHeader), 0,
                      "message without the HiSLIP prologue");
        return;
    }
    if (header.Is(MessageType::Initialize))
        return ServeSync(channel, header, stopFd);
    if (header.Is(MessageType::AsyncInitialize))
        return ServeAsync(channel, header);

    const bool data = header.Is(MessageType::Data) || header.Is(MessageType::DataEnd) ||
                      header.Is(MessageType::Trigger);
    const std::string text =
        TypeText(header) + (data ? " before both channels of a session were open"
                                 : " before Initialize or AsyncInitialize");
    LogLine("hislip: " + text + from);
    channel->Send(MessageType::FatalError,
                  static_cast<std::uint8_t>(data ? FatalErrorCode::ConnectionWithoutBothChannels
                                                 : FatalErrorCode::InvalidInitializationSequence),
                  0, text);
}

std::shared_ptr<HislipServer::Session>
HislipServer::OpenSession(const std::shared_ptr<HislipChannel>& channel)
{
    std::lock_guard<std::mutex> guard(sessionsMutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second.expired() ? sessions_.erase(it) : std::next(it);
    if (stopping_ || sessions_.size() >= settings_.maximumSessions)
        return nullptr;
    while (nextSessionId_ == 0 || sessions_.count(nextSessionId_) != 0)
        ++nextSessionId_;
    std::shared_ptr<Session> session;
    try
    {
        session = std::make_shared<Session>();
    }
    catch (const std::runtime_error& e)
    {
        LogLine(std::string("hislip: ") + e.what());
        return nullptr;
    }
    session->id = nextSessionId_++;
    session->tag = "hislip session " + std::to_string(session->id);
    session->sync = channel;
    session->locks = &locks_;
    session->engine = instrument_.NewSession();
    sessions_[session->id] = session;
    return session;
}

void HislipServer::EndSession(Session& session)
{
    session.Close();
    locks_.ReleaseAll(session.id);
    std::lock_guard<std::mutex> guard(sessionsMutex_);
    auto it = sessions_.find(session.id);
    if (it != sessions_.end())
    {
        auto live = it->second.lock();
        if (!live || live.get() == &session)
            sessions_.erase(it);
    }
}

void HislipServer::ServeSync(const std::shared_ptr<HislipChannel>& channel,
                             const Header& initialize, int stopFd)
{
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    auto refuse = [&](FatalErrorCode code, const std::string& text)
    {
        LogLine("hislip: " + text + from);
        channel->Send(MessageType::FatalError, static_cast<std::uint8_t>(code), 0, text);
    };
    if (initialize.payloadLength > settings_.maximumControlPayload)
        return refuse(FatalErrorCode::InvalidInitializationSequence,
                      "Initialize names a sub-address of " +
                          std::to_string(initialize.payloadLength) + " bytes");
    std::string subAddress;
    if (!channel->ReadExact(static_cast<std::size_t>(initialize.payloadLength), subAddress))
        return;
    auto session = OpenSession(channel);
    if (!session)
        return refuse(FatalErrorCode::TooManyClients,
                      "too many clients (at most " + std::to_string(settings_.maximumSessions) +
                          " sessions)");
    const std::uint16_t clientVersion = static_cast<std::uint16_t>(initialize.parameter >> 16);
    const std::uint16_t version =
        std::min(clientVersion, Tollmark::Varnock::Toolkit::Hislip::kProtocolVersion);
    const char vendor[3] = {static_cast<char>((initialize.parameter >> 8) & 0xFF),
                            static_cast<char>(initialize.parameter & 0xFF), 0};
    LogLine(session->tag + " opened by vendor '" + Printable(vendor) + "', version " +
            std::to_string(clientVersion >> 8) + "." + std::to_string(clientVersion & 0xFF) +
            ", sub-address '" + Printable(subAddress) + "'" + from);
    // Control 0: synchronized mode preferred.
    if (channel->Send(MessageType::InitializeResponse, 0,
                      (static_cast<std::uint32_t>(version) << 16) | session->id))
        SyncChannelServer(*this, *session, stopFd).Run();
    EndSession(*session);
    LogLine(session->tag + " ended");
}

void HislipServer::ServeAsync(const std::shared_ptr<HislipChannel>& channel,
                              const Header& asyncInitialize)
{
    const std::uint16_t id = static_cast<std::uint16_t>(asyncInitialize.parameter & 0xFFFF);
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    // The session's idleness is its synchronous channel's.
    channel->SetIdleTimeout(std::chrono::milliseconds::zero());
    std::shared_ptr<Session> session;
    if (asyncInitialize.payloadLength <= settings_.maximumControlPayload &&
        channel->Skip(asyncInitialize.payloadLength))
    {
        std::lock_guard<std::mutex> guard(sessionsMutex_);
        auto it = sessions_.find(id);
        if (it != sessions_.end())
            session = it->second.lock();
    }
    bool joined = false;
    if (session)
    {
        std::lock_guard<std::mutex> guard(session->mutex);
        if (!session->async && !session->closing)
        {
            session->async = channel;
            session->asyncJoined = true;
            joined = true;
        }
    }
    if (!joined)
    {
        const std::string text = asyncInitialize.payloadLength > settings_.maximumControlPayload
                                     ? "AsyncInitialize with a payload of " +
                                           std::to_string(asyncInitialize.payloadLength) + " bytes"
                                     : "AsyncInitialize for session " + std::to_string(id) +
                                           (session ? ", whose asynchronous channel is already open"
                                                    : ", which does not exist");
        LogLine("hislip: " + text + from);
        channel->Send(MessageType::FatalError,
                      static_cast<std::uint8_t>(FatalErrorCode::InvalidInitializationSequence), 0,
                      text);
        return;
    }
    const std::uint32_t vendor =
        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(settings_.vendorId[0])) << 8) |
        static_cast<std::uint8_t>(settings_.vendorId[1]);
    if (channel->Send(MessageType::AsyncInitializeResponse, 0, vendor))
        AsyncChannelServer(*this, *session, *channel).Run();
    EndSession(*session);
}

} // namespace Tollmark::Varnock::Sim
