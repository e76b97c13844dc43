// The messages on the two connections of a HiSLIP session: framing, what
// the instrument may announce, FatalError either way, the shared error text.
#include "runtime/visa/HislipChannels.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime::Visa
{

using Toolkit::Hislip::Header;
using Toolkit::Hislip::MessageType;

namespace
{

// Bounds the memory an error text can take, since its length is whatever the instrument announces;
// ReadText skips the rest.
constexpr std::size_t kMaxErrorText = 1024;
// Payloads up to this size are copied into one frame with their header.
constexpr std::size_t kCopiedPayload = 64 * 1024;

// The number stands beside the name so that a type the codec has no name for can still be told
// apart in an error text.
std::string TypeName(const Header& header)
{
    return std::string(Toolkit::Hislip::MessageTypeName(header.type)) + " (" +
           std::to_string(header.type) + ")";
}

} // namespace

void HislipChannels::Shutdown()
{
    // Only the sockets are touched: broken_ and lastError_ stay as they are, and the operation
    // whose wait ends records its outcome through Check.
    sync_.Shutdown();
    async_.Shutdown();
}

ViStatus HislipChannels::Check(ViStatus status, const TcpSocket& channel)
{
    // Success leaves the old text in place, so lastError_ speaks of the current call only after a
    // failure. A timeout changes the text but not broken_, so the session can go on; a lost
    // connection sets both.
    if (status != kSuccess)
    {
        lastError_ = channel.LastError();
        if (status == kErrorConnectionLost)
        {
            broken_ = true;
        }
    }
    return status;
}

ViStatus HislipChannels::Send(TcpSocket& channel, MessageType type, std::uint8_t control,
                              std::uint32_t parameter, std::string_view payload,
                              const Deadline& deadline)
{
    // A small message goes as one frame (one segment); a large piece goes as
    // header and payload one after the other instead of being copied into a
    // frame first.
    if (payload.size() <= kCopiedPayload)
    {
        return Check(
            channel.SendAll(Toolkit::Hislip::EncodeMessage(type, control, parameter, payload),
                            deadline),
            channel);
    }
    const Toolkit::Hislip::HeaderBytes header = Toolkit::Hislip::EncodeHeader(
        Toolkit::Hislip::MakeHeader(type, control, parameter, payload.size()));
    ViStatus s =
        Check(channel.SendAll(
                  std::string_view(reinterpret_cast<const char*>(header.data()), header.size()),
                  deadline),
              channel);
    return s != kSuccess ? s : Check(channel.SendAll(payload, deadline), channel);
}

// On success the channel stands at the first payload byte, and the caller has to read or skip
// exactly header.payloadLength bytes before the next call; otherwise payload would be decoded as a
// header.
ViStatus HislipChannels::ReadHeader(TcpSocket& channel, std::uint64_t limit, Header& header,
                                    const Deadline& deadline)
{
    // A header is taken only once all of it is here, so a timeout never
    // leaves half of one behind.
    while (channel.Buffered().size() < Toolkit::Hislip::kHeaderSize)
    {
        ViStatus s = Check(channel.Fill(deadline), channel);
        if (s != kSuccess)
        {
            return s;
        }
    }
    if (!Toolkit::Hislip::DecodeHeader(
            reinterpret_cast<const std::uint8_t*>(channel.Buffered().data()), header))
    {
        return ProtocolViolation(Toolkit::Hislip::FatalErrorCode::PoorlyFormedHeader,
                                 "the instrument sent a message without the HiSLIP prologue");
    }
    channel.Consume(Toolkit::Hislip::kHeaderSize);
    // A payload exactly as long as the limit passes. The check comes before any payload is read,
    // so callers size their reads and skips from a length already within bounds.
    if (header.payloadLength > limit)
    {
        return ProtocolViolation(Toolkit::Hislip::FatalErrorCode::Unidentified,
                                 "the instrument announced a " + TypeName(header) + " of " +
                                     std::to_string(header.payloadLength) +
                                     " bytes, beyond the limit of " + std::to_string(limit));
    }
    return kSuccess;
}

ViStatus HislipChannels::ReadText(TcpSocket& channel, const Header& header, std::string& text,
                                  const Deadline& deadline)
{
    // With 3000 bytes announced, 1024 are kept and 1976 skipped, which leaves the channel at the
    // next header. An empty payload gives an empty text.
    std::size_t keep =
        static_cast<std::size_t>(std::min<std::uint64_t>(header.payloadLength, kMaxErrorText));
    text.assign(keep, '\0');
    ViStatus s = Check(channel.ReadExact(text.data(), keep, deadline), channel);
    if (s == kSuccess)
    {
        s = Check(channel.Skip(header.payloadLength - keep, deadline), channel);
    }
    return s;
}

ViStatus HislipChannels::TakeFatalError(TcpSocket& channel, const Header& header,
                                        const Deadline& deadline)
{
    std::string text;
    // The status is dropped because the session is over whether or not the text arrived.
    // lastError_ is set afterwards, since a failure inside ReadText puts the channel's own text
    // there.
    ReadText(channel, header, text, deadline);
    broken_ = true;
    lastError_ = "the instrument ended the HiSLIP session with FatalError " +
                 std::to_string(header.control) + " (" +
                 std::string(Toolkit::Hislip::FatalErrorName(header.control)) + ")" +
                 (text.empty() ? std::string() : ": " + text);
    sync_.Shutdown();
    async_.Shutdown();
    return kErrorConnectionLost;
}

ViStatus HislipChannels::ProtocolViolation(Toolkit::Hislip::FatalErrorCode code, std::string why)
{
    if (!broken_)
    {
        // One deadline of 100 ms covers both channels, so an instrument that has stopped reading
        // holds the caller up only briefly. SendAll is called without Check because the session
        // ends here whatever these sends return.
        Deadline brief = Deadline::AfterMs(100);
        for (TcpSocket* channel : {&sync_, &async_})
        {
            if (channel->Connected())
            {
                channel->SendAll(Toolkit::Hislip::EncodeMessage(MessageType::FatalError,
                                                                static_cast<std::uint8_t>(code), 0,
                                                                why),
                                 brief);
            }
        }
    }
    broken_ = true;
    // Moved only now, because the frames above carry the same text.
    lastError_ = std::move(why);
    sync_.Shutdown();
    async_.Shutdown();
    // The call that met the violation reports an I/O error; the transport's later reads and writes
    // find Broken() set and return kErrorConnectionLost.
    return kErrorIo;
}

ViStatus HislipChannels::Initialize(TcpSocket& channel, MessageType request,
                                    std::uint32_t parameter, std::string_view payload,
                                    MessageType response, const Deadline& deadline, Header& header,
                                    std::string& why)
{
    const std::string responseName(
        Toolkit::Hislip::MessageTypeName(static_cast<std::uint8_t>(response)));
    ViStatus s = Send(channel, request, 0, parameter, payload, deadline);
    if (s == kSuccess)
    {
        s = ReadHeader(channel, kAsyncReceiveLimit, header, deadline);
    }
    if (s != kSuccess)
    {
        why = "no " + responseName + ": " + lastError_;
        return s;
    }
    if (header.Is(MessageType::FatalError))
    {
        // TakeFatalError always returns kErrorConnectionLost, so its result is dropped and the
        // code in the control byte picks the status: TooManyClients becomes busy, every other code
        // not found.
        TakeFatalError(channel, header, deadline);
        why = lastError_;
        return header.control ==
                       static_cast<std::uint8_t>(Toolkit::Hislip::FatalErrorCode::TooManyClients)
                   ? kErrorResourceBusy
                   : kErrorResourceNotFound;
    }
    if (!header.Is(response))
    {
        why = "expected " + responseName + ", got " + TypeName(header);
        return kErrorIo;
    }
    if ((s = Check(channel.Skip(header.payloadLength, deadline), channel)) != kSuccess)
    {
        why = lastError_;
        return s;
    }
    return kSuccess;
}

ViStatus HislipChannels::AwaitAsync(MessageType wanted, Header& header, const Deadline& deadline)
{
    for (;;)
    {
        // The deadline is a fixed moment for the whole loop, so a stream of other messages cannot
        // prolong the wait. On a match the payload is still unread and is the caller's to read or
        // skip.
        ViStatus s = ReadHeader(async_, kAsyncReceiveLimit, header, deadline);
        if (s != kSuccess)
        {
            return s;
        }
        if (header.Is(wanted))
        {
            return kSuccess;
        }
        if (header.Is(MessageType::FatalError))
        {
            return TakeFatalError(async_, header, deadline);
        }
        // Service requests and the like are not waited for here.
        if ((s = Check(async_.Skip(header.payloadLength, deadline), async_)) != kSuccess)
        {
            return s;
        }
    }
}

} // namespace Tollmark::Varnock::Runtime::Visa
