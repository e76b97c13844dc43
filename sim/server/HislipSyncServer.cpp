// The synchronous channel's message loop: payloads into the framer,
// messages executed, answers sent in pieces, device clear completed.

#include "sim/server/HislipSyncServer.h"

#include "sim/core/ScpiErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>

namespace Tollmark::Varnock::Sim
{

using Tollmark::Varnock::Toolkit::Hislip::ErrorCode;
using Tollmark::Varnock::Toolkit::Hislip::FatalErrorCode;
using Tollmark::Varnock::Toolkit::Hislip::Header;
using Tollmark::Varnock::Toolkit::Hislip::MessageType;

namespace
{
// How much of a payload one read hands to the framer.
constexpr std::size_t kFeedPiece = 1u << 20;

// An id of 255 reads 0x000000FF. The ten characters and the closing zero fit well within the 16
// bytes.
std::string HexId(std::uint32_t id)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", id);
    return text;
}

} // namespace

// Each round reads one header and must consume exactly that header's payload before the next
// round, by feeding, reading or skipping it. Bytes left over would be taken for the next header.
// Returning ends the service of this channel.
void HislipSyncServer::Run()
{
    for (;;)
    {
        Header header;
        const auto read = channel_.ReadHeader(header);
        if (read == HislipChannel::HeaderRead::Closed)
        {
            // Closed covers both a time-out and a lost connection, and IdledOut tells them apart.
            // When session_.closing is already set the end was begun elsewhere, so nothing is
            // logged.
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
        // Without the prologue there is no telling where the next message starts, so the channel
        // cannot get back in step and the session ends.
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
        // This comes before any payload is touched, so no program data reaches the framer of a
        // session that has only one of its two channels.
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
            // These types leave before the control payload limit below is applied: TakeData holds
            // them to maximumMessageSize and streams them instead of collecting them in a string.
            if (!TakeData(header))
                return;
            continue;
        }
        // An oversized control message is answered with an error and skipped whole, and the
        // session goes on. Error and FatalError are let through so that the start of their text
        // can still be logged.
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
        // Only Error and FatalError can be longer than the limit here. With a limit of 1000, a
        // text of 1500 bytes is kept to 1000 and the other 500 are skipped; for other types
        // nothing is left to skip.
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
            // The payload has been read by now, so once the error is sent the loop can go on with
            // the next header.
            if (!SendError(channel_, Unrecognised(header.type), text))
                return;
            break;
        }
        }
    }
}

bool HislipSyncServer::TakeData(const Header& header)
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
    // With this bit the client confirms that it has received the previous answer in full. It is
    // taken in before the payload is fed, because an answer to that payload sets undelivered
    // again.
    if ((header.control & Tollmark::Varnock::Toolkit::Hislip::kControlRmtDelivered) != 0)
        session_.undelivered = false;
    // Answer stamps this id on its pieces, so a program message spread over several Data messages
    // is answered under the id of the latest one.
    messageId_ = header.parameter;
    // During a clear the data still under way is read and dropped, since the DeviceClearComplete
    // that ends the clear comes behind it on the same channel.
    if (header.Is(MessageType::Trigger) || session_.clearing)
        return channel_.Skip(header.payloadLength);

    std::uint64_t left = header.payloadLength;
    while (left > 0)
    {
        // At most 1 MiB is asked for at a time, so a payload of 2.5 MiB takes at least three
        // rounds. A read may bring less, which is why left shrinks by the size received.
        const std::string_view piece =
            channel_.ReadSome(static_cast<std::size_t>(std::min<std::uint64_t>(left, kFeedPiece)));
        if (piece.empty())
            return false;
        left -= piece.size();
        if (server_.verbose_)
            Log(" < " + TypeText(header) + " id " + HexId(header.parameter) + ": " +
                Printable(piece));
        // Checked for each piece, as a clear can begin in the middle of a payload. The remaining
        // pieces are still read, only not fed, to stay in step with the headers.
        if (!Discarding())
            framer_.Feed(piece, [this](FramedMessage&& message) { Execute(message); });
    }
    if (header.Is(MessageType::DataEnd) && !Discarding())
        EndOfMessage();
    // A clear alone does not end the session, so only ending_ counts here: it is set by a stop, a
    // drop fault or a failed send.
    return !ending_;
}

// DataEnd stands in for the newline a client may leave out. After "*IDN?" without one the framer
// is still in mid-message, and the newline fed here completes it; a message already terminated
// needs nothing more.
void HislipSyncServer::EndOfMessage()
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

// One Feed can deliver several messages. Once one of them ends the session, or a clear begins, the
// check at the top drops those that follow.
void HislipSyncServer::Execute(const FramedMessage& message)
{
    if (Discarding())
        return;
    Reply reply = session_.engine->Execute(message);
    // The engine has already run the command; the delay holds back only its outcome. If the wait
    // is cut short the whole reply is dropped, its close request included.
    if (reply.delay.count() > 0 && !WaitFor(reply.delay))
        return;
    if (reply.close)
    {
        Log(" dropped (fault: drop after " +
            std::to_string(server_.instrument_.Faults().dropAfter) + " commands)");
        // Makes TakeData return false, which takes Run out of its loop.
        ending_ = true;
        session_.Close();
        return;
    }
    if (!reply.bytes.empty())
        Answer(reply.bytes);
}

bool HislipSyncServer::WaitFor(std::chrono::milliseconds delay)
{
    // The end is fixed once, so an interrupted poll or a stale wake-up does not lengthen the
    // delay.
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;)
    {
        if (Discarding())
            return false;
        // Rounded up, so that 0.4 ms left becomes a poll of 1 ms rather than 0, which would end
        // the wait too early.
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
        // Undrained, the leftover would make every further poll return at once and turn the wait
        // into a busy loop. During a real clear the draining is left to CompleteClear.
        if (fds[1].revents != 0 && !Discarding())
            session_.wake.Drain(); // left over from an earlier clear
    }
}

void HislipSyncServer::Answer(const std::string& bytes)
{
    std::size_t piece = server_.settings_.answerPiece;
    const std::uint64_t clientMaximum = session_.clientMaximum;
    // The client's maximum counts the header too. Taking the smaller value off first keeps the
    // unsigned subtraction from wrapping, and the lower bound of 1 keeps the loop below moving.
    // With a 16-byte header, a maximum of 1040 allows 1024 bytes and a maximum of 10 allows 1.
    // Zero leaves answerPiece as it is.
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
        // An answer of 2500 bytes in pieces of 1000 goes out as Data, Data and a DataEnd of 500.
        // One of exactly 2000 ends with a full DataEnd, not an empty one.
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

// All state is reset before the acknowledgement goes out, so what the client sends after it meets
// an empty framer and the initial message id.
void HislipSyncServer::CompleteClear()
{
    framer_ = ScpiFramer{};
    session_.undelivered = false;
    // Drained while clearing is still set: done afterwards, it could swallow the wake-up of a new
    // clear.
    session_.wake.Drain();
    session_.clearing = false;
    messageId_ = Tollmark::Varnock::Toolkit::Hislip::kInitialMessageId;
    // Control 0: the session stays in synchronized mode.
    channel_.Send(MessageType::DeviceClearAcknowledge, 0, 0);
    Log(": device clear");
}

} // namespace Tollmark::Varnock::Sim
