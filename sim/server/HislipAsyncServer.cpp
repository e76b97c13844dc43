// The asynchronous channel's message loop and one handler per message type.

#include "sim/server/HislipAsyncServer.h"

#include <algorithm>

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
} // namespace

// Each pass has to consume a message completely, payload included, because the next ReadHeader
// takes whatever bytes follow as a header. The loop ends when the channel closes, when reading or
// sending fails, or when Handle answers false.
void HislipAsyncServer::Run()
{
    const HislipSettings& settings = server_.settings_;
    for (;;)
    {
        Header header;
        const auto read = channel_.ReadHeader(header);
        if (read == HislipChannel::HeaderRead::Closed)
        {
            // When the session is already closing, the end of the channel is expected and not
            // worth a log line.
            if (!session_.closing)
                Log(" closed its asynchronous channel");
            return;
        }
        if (read == HislipChannel::HeaderRead::NoPrologue)
        {
            Log(": message without the HiSLIP prologue on the asynchronous channel");
            // Without the prologue there is no telling where the next message starts, so the
            // session ends instead of searching for it.
            session_.Fatal(FatalErrorCode::PoorlyFormedHeader,
                           "message without the HiSLIP prologue");
            return;
        }
        if (server_.verbose_)
            Log(" async < " + TypeText(header));
        // Error and FatalError are exempt: they are not answered with an error of our own, and the
        // start of their text is still read for the log.
        if (header.payloadLength > settings.maximumControlPayload &&
            !header.Is(MessageType::Error) && !header.Is(MessageType::FatalError))
        {
            const std::string text = TypeText(header) + " payload of " +
                                     std::to_string(header.payloadLength) +
                                     " bytes is larger than the limit of " +
                                     std::to_string(settings.maximumControlPayload);
            Log(": " + text);
            // The refused payload is still on the wire and must be skipped, or its bytes would be
            // read as the next header.
            if (!SendError(channel_, ErrorCode::MessageTooLarge, text) ||
                !channel_.Skip(header.payloadLength))
                return;
            continue;
        }
        std::string payload;
        // Only an oversized Error or FatalError is cut here: with a limit of 1000, a text of 1500
        // bytes keeps 1000 and skips 500. The minimum is taken in 64 bits, before the narrowing to
        // size_t.
        const std::size_t kept = static_cast<std::size_t>(
            std::min<std::uint64_t>(header.payloadLength, settings.maximumControlPayload));
        if (!channel_.ReadExact(kept, payload) || !channel_.Skip(header.payloadLength - kept))
            return;
        if (!Handle(header, payload))
            return;
    }
}

std::uint8_t HislipAsyncServer::StatusByte(const Header& query)
{
    // Cleared before the byte is put together, so the answer to this very query already reflects
    // the delivery.
    if ((query.control & Tollmark::Varnock::Toolkit::Hislip::kControlRmtDelivered) != 0)
        session_.undelivered = false;
    std::uint8_t status = 0;
    std::uint8_t enable = 0;
    {
        // Both registers are read under one lock so that they belong to the same state; the lock
        // is released before anything is sent.
        std::lock_guard<std::mutex> guard(server_.instrument_.Mutex());
        status = session_.engine->StatusByte();
        enable = session_.engine->ServiceRequestEnable();
    }
    // The engine's bits are only added to. A status of 0x04 with enable 0x10 becomes 0x54; with
    // enable 0x20 it becomes 0x14, without the summary bit.
    if (session_.undelivered)
    {
        status |= kMessageAvailable;
        if ((enable & kMessageAvailable) != 0)
            status |= kMasterSummary;
    }
    return status;
}

// The result tells Run whether to go on. Most cases pass on the result of the send, so a failed
// answer ends the loop as well.
bool HislipAsyncServer::Handle(const Header& header, const std::string& payload)
{
    switch (static_cast<MessageType>(header.type))
    {
    case MessageType::AsyncMaximumMessageSize:
    {
        // Checked first because DecodeU64 gets a bare pointer and no length. A wrong size is
        // answered with a non-fatal error and the session goes on.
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
        // Marked before the acknowledgement goes out, so the clear is already in force when the
        // client hears of it.
        session_.clearing = true;
        session_.Poke();
        // Control 0: this server prefers synchronized mode.
        return channel_.Send(MessageType::AsyncDeviceClearAcknowledge, 0, 0);
    case MessageType::AsyncStatusQuery:
        return channel_.Send(MessageType::AsyncStatusResponse, StatusByte(header), 0);
    case MessageType::AsyncLock:
    {
        // Stays Error for a control code other than 0 or 1. While Request waits for a lock, up to
        // the milliseconds in the parameter, this loop reads no further message.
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
        // One snapshot supplies both fields of the answer, so they come from the same call.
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
        // The client has already given up the session, so nothing is sent back.
        session_.Close();
        return false;
    case MessageType::Error:
        Log(": the client reported error " + std::to_string(header.control) + ": " +
            Printable(payload));
        // A reported error is only logged; the session goes on without a reply.
        return true;
    default:
    {
        const std::string text = "message type " + std::to_string(header.type) +
                                 " is not accepted on the asynchronous channel";
        Log(": " + text);
        // Not fatal: the payload was already read in Run, so the next message can follow.
        return SendError(channel_, Unrecognised(header.type), text);
    }
    }
}

} // namespace Tollmark::Varnock::Sim
