// The HiSLIP client: opening, messages, device clear, status query and
// the dropping of abandoned answers.
#include "runtime/visa/HislipTransport.h"

#include <algorithm>
#include <cstring>

namespace Tollmark::Varnock::Runtime::Visa
{

using Toolkit::Hislip::Header;
using Toolkit::Hislip::MessageType;

namespace
{

constexpr std::size_t kMaxErrorText = 1024;
// Writes never send larger messages than this, whatever the instrument allows.
constexpr std::uint64_t kMaxSendPayload = 1024 * 1024;
// Payloads up to this size are copied into one frame with their header.
constexpr std::size_t kCopiedPayload = 64 * 1024;

std::string TypeName(const Header& header)
{
    return std::string(Toolkit::Hislip::MessageTypeName(header.type)) + " (" +
           std::to_string(header.type) + ")";
}

} // namespace

ViStatus HislipTransport::Check(ViStatus status, const TcpSocket& channel)
{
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

ViStatus HislipTransport::Send(TcpSocket& channel, MessageType type, std::uint8_t control,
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

ViStatus HislipTransport::ReadHeader(TcpSocket& channel, std::uint64_t limit, Header& header,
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
    if (header.payloadLength > limit)
    {
        return ProtocolViolation(Toolkit::Hislip::FatalErrorCode::Unidentified,
                                 "the instrument announced a " + TypeName(header) + " of " +
                                     std::to_string(header.payloadLength) +
                                     " bytes, beyond the limit of " + std::to_string(limit));
    }
    return kSuccess;
}

ViStatus HislipTransport::ReadText(TcpSocket& channel, const Header& header, std::string& text,
                                   const Deadline& deadline)
{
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

ViStatus HislipTransport::TakeFatalError(TcpSocket& channel, const Header& header,
                                         const Deadline& deadline)
{
    std::string text;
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

ViStatus HislipTransport::ProtocolViolation(Toolkit::Hislip::FatalErrorCode code, std::string why)
{
    if (!broken_)
    {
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
    lastError_ = std::move(why);
    sync_.Shutdown();
    async_.Shutdown();
    return kErrorIo;
}

std::uint8_t HislipTransport::TakeRmtDelivered()
{
    std::uint8_t control = rmtDelivered_ ? Toolkit::Hislip::kControlRmtDelivered : 0;
    rmtDelivered_ = false;
    return control;
}

std::unique_ptr<HislipTransport> HislipTransport::Open(const std::string& host, std::uint16_t port,
                                                       const std::string& subAddress,
                                                       const Deadline& deadline,
                                                       const AbortSignal& abort, ViStatus& status,
                                                       std::string& error)
{
    std::unique_ptr<HislipTransport> t(new HislipTransport(abort));
    auto fail = [&](ViStatus s, std::string why) -> std::unique_ptr<HislipTransport>
    {
        // Whatever went wrong in the opening, the resource is not usable;
        // only an abort keeps its own status.
        status = abort.Raised()            ? kErrorTimeout
                 : s == kErrorResourceBusy ? kErrorResourceBusy
                                           : kErrorResourceNotFound;
        error = "HiSLIP opening of " + host + ":" + std::to_string(port) + " failed: " + why;
        return nullptr;
    };
    status = t->sync_.Connect(host, port, deadline, error);
    if (status != kSuccess)
    {
        return nullptr;
    }
    Header header;
    std::string why;
    ViStatus s = t->Initialize(t->sync_, MessageType::Initialize,
                               Toolkit::Hislip::InitializeParameter(
                                   Toolkit::Hislip::kProtocolVersion, kVendorId[0], kVendorId[1]),
                               subAddress, MessageType::InitializeResponse, deadline, header, why);
    if (s != kSuccess)
    {
        return fail(s, why);
    }
    t->sessionId_ = Toolkit::Hislip::SessionId(header.parameter);

    s = t->async_.Connect(host, port, deadline, error);
    if (s != kSuccess)
    {
        return fail(s, error);
    }
    s = t->Initialize(t->async_, MessageType::AsyncInitialize, t->sessionId_, {},
                      MessageType::AsyncInitializeResponse, deadline, header, why);
    if (s != kSuccess)
    {
        return fail(s, why);
    }

    auto limit = Toolkit::Hislip::EncodeU64(kReceiveLimit);
    s = t->Send(t->async_, MessageType::AsyncMaximumMessageSize, 0, 0,
                std::string_view(reinterpret_cast<const char*>(limit.data()), limit.size()),
                deadline);
    if (s == kSuccess)
    {
        s = t->AwaitAsync(MessageType::AsyncMaximumMessageSizeResponse, header, deadline);
    }
    if (s != kSuccess)
    {
        return fail(s, "no AsyncMaximumMessageSizeResponse: " + t->lastError_);
    }
    if (header.payloadLength != Toolkit::Hislip::kMaximumMessageSizePayload)
    {
        return fail(kErrorIo, "AsyncMaximumMessageSizeResponse carries " +
                                  std::to_string(header.payloadLength) + " bytes instead of 8");
    }
    std::uint8_t size[8];
    s = t->Check(t->async_.ReadExact(reinterpret_cast<char*>(size), sizeof size, deadline),
                 t->async_);
    if (s != kSuccess)
    {
        return fail(s, t->lastError_);
    }
    t->serverMaximum_ = Toolkit::Hislip::DecodeU64(size);
    if (t->serverMaximum_ <= Toolkit::Hislip::kHeaderSize)
    {
        return fail(kErrorIo, "the instrument's maximum message size " +
                                  std::to_string(t->serverMaximum_) + " leaves no room for data");
    }
    status = kSuccess;
    error.clear();
    return t;
}

ViStatus HislipTransport::Initialize(TcpSocket& channel, MessageType request,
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

ViStatus HislipTransport::AwaitAsync(MessageType wanted, Header& header, const Deadline& deadline)
{
    for (;;)
    {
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

ViStatus HislipTransport::Write(std::string_view message, std::string_view tail,
                                const Deadline& deadline)
{
    if (broken_)
    {
        return kErrorConnectionLost;
    }
    std::uint64_t piece =
        std::min<std::uint64_t>(serverMaximum_ - Toolkit::Hislip::kHeaderSize, kMaxSendPayload);
    std::string joined; // the message's last piece with the tail, when both fit one
    do
    {
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(message.size(), piece));
        std::string_view part = message.substr(0, size);
        bool last = size == message.size();
        if (last && !tail.empty())
        {
            if (size + tail.size() <= piece)
            {
                joined.assign(part);
                joined += tail;
                part = joined;
                tail = {};
            }
            else
            {
                last = false; // the tail follows in a message of its own
            }
        }
        ViStatus s = Send(sync_, last ? MessageType::DataEnd : MessageType::Data,
                          TakeRmtDelivered(), messageId_, part, deadline);
        if (s != kSuccess)
        {
            return s;
        }
        if (last)
        {
            answerId_ = messageId_;
        }
        messageId_ = Toolkit::Hislip::NextMessageId(messageId_);
        message.remove_prefix(size);
        if (message.empty() && !last)
        {
            message = tail;
            tail = {};
        }
    } while (!message.empty());
    return kSuccess;
}

ViStatus HislipTransport::Read(std::string& out, std::size_t max, ReadMode,
                               const Deadline& deadline, bool& end)
{
    end = false;
    if (broken_)
    {
        lastError_ = lastError_.empty() ? "the HiSLIP session has ended" : lastError_;
        return kErrorConnectionLost;
    }
    std::size_t target = out.size() + max;
    while (out.size() < target)
    {
        if (!inMessage_)
        {
            Header header;
            ViStatus s = ReadHeader(sync_, kReceiveLimit, header, deadline);
            if (s != kSuccess)
            {
                return s;
            }
            if (header.Is(MessageType::Data) || header.Is(MessageType::DataEnd))
            {
                if (answerId_ && header.parameter != *answerId_)
                {
                    // The answer to a query that was given up on.
                    if ((s = Check(sync_.Skip(header.payloadLength, deadline), sync_)) != kSuccess)
                    {
                        return s;
                    }
                    continue;
                }
                inMessage_ = true;
                messageIsEnd_ = header.Is(MessageType::DataEnd);
                payloadLeft_ = header.payloadLength;
            }
            else if (header.Is(MessageType::FatalError))
            {
                return TakeFatalError(sync_, header, deadline);
            }
            else if (header.Is(MessageType::Error))
            {
                std::string text;
                s = ReadText(sync_, header, text, deadline);
                lastError_ = "the instrument reported HiSLIP error " +
                             std::to_string(header.control) +
                             (text.empty() ? std::string() : ": " + text);
                return s != kSuccess ? s : kErrorIo;
            }
            else
            {
                if ((s = Check(sync_.Skip(header.payloadLength, deadline), sync_)) != kSuccess)
                {
                    return s;
                }
                continue;
            }
        }
        while (payloadLeft_ > 0 && out.size() < target)
        {
            // The payload's bytes go straight into `out`, never past the payload.
            const std::size_t before = out.size();
            ViStatus s = Check(sync_.AppendTo(out,
                                              static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  payloadLeft_, target - out.size())),
                                              deadline),
                               sync_);
            if (s != kSuccess)
            {
                return s;
            }
            payloadLeft_ -= out.size() - before;
        }
        if (payloadLeft_ == 0)
        {
            inMessage_ = false;
            if (messageIsEnd_)
            {
                end = true;
                rmtDelivered_ = true;
                return kSuccess;
            }
        }
    }
    return kSuccess;
}

ViStatus HislipTransport::Clear(const Deadline& deadline)
{
    if (broken_)
    {
        return kErrorConnectionLost;
    }
    ViStatus s = Send(async_, MessageType::AsyncDeviceClear, 0, 0, {}, deadline);
    Header header;
    if (s == kSuccess)
    {
        s = AwaitAsync(MessageType::AsyncDeviceClearAcknowledge, header, deadline);
    }
    if (s == kSuccess)
    {
        s = Check(async_.Skip(header.payloadLength, deadline), async_);
    }
    if (s == kSuccess)
    {
        // Synchronized mode requested.
        s = Send(sync_, MessageType::DeviceClearComplete, 0, 0, {}, deadline);
    }
    if (s == kSuccess && inMessage_)
    {
        s = Check(sync_.Skip(payloadLeft_, deadline), sync_);
        inMessage_ = false;
        payloadLeft_ = 0;
    }
    while (s == kSuccess)
    {
        s = ReadHeader(sync_, kReceiveLimit, header, deadline);
        if (s != kSuccess)
        {
            break;
        }
        if (header.Is(MessageType::FatalError))
        {
            return TakeFatalError(sync_, header, deadline);
        }
        s = Check(sync_.Skip(header.payloadLength, deadline), sync_);
        if (header.Is(MessageType::DeviceClearAcknowledge))
        {
            break;
        }
    }
    if (s != kSuccess)
    {
        if (lastError_.empty() || s == kErrorTimeout)
        {
            lastError_ = "device clear did not complete: " + lastError_;
        }
        return s;
    }
    messageId_ = Toolkit::Hislip::kInitialMessageId;
    answerId_.reset();
    rmtDelivered_ = false;
    return kSuccess;
}

ViStatus HislipTransport::ReadStatusByte(std::uint8_t& statusByte, const Deadline& deadline)
{
    if (broken_)
    {
        return kErrorConnectionLost;
    }
    ViStatus s = Send(async_, MessageType::AsyncStatusQuery, TakeRmtDelivered(), messageId_ - 2u,
                      {}, deadline);
    Header header;
    if (s == kSuccess)
    {
        s = AwaitAsync(MessageType::AsyncStatusResponse, header, deadline);
    }
    if (s == kSuccess)
    {
        s = Check(async_.Skip(header.payloadLength, deadline), async_);
        statusByte = header.control;
    }
    return s;
}

void HislipTransport::Shutdown()
{
    sync_.Shutdown();
    async_.Shutdown();
}

} // namespace Tollmark::Varnock::Runtime::Visa
