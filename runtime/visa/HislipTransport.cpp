// The HiSLIP client session: opening, messages, device clear, status query
// and the dropping of abandoned answers.
#include "runtime/visa/HislipTransport.h"

#include <algorithm>
#include <cstring>

namespace Tollmark::Varnock::Runtime::Visa
{

using Toolkit::Hislip::Header;
using Toolkit::Hislip::MessageType;

namespace
{

// Writes never send larger messages than this, whatever the instrument allows.
constexpr std::uint64_t kMaxSendPayload = 1024 * 1024;

} // namespace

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
    HislipChannels& channels = t->channels_;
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
    status = channels.Sync().Connect(host, port, deadline, error);
    if (status != kSuccess)
    {
        return nullptr;
    }
    Header header;
    std::string why;
    ViStatus s =
        channels.Initialize(channels.Sync(), MessageType::Initialize,
                            Toolkit::Hislip::InitializeParameter(Toolkit::Hislip::kProtocolVersion,
                                                                 kVendorId[0], kVendorId[1]),
                            subAddress, MessageType::InitializeResponse, deadline, header, why);
    if (s != kSuccess)
    {
        return fail(s, why);
    }
    t->sessionId_ = Toolkit::Hislip::SessionId(header.parameter);

    s = channels.Async().Connect(host, port, deadline, error);
    if (s != kSuccess)
    {
        return fail(s, error);
    }
    s = channels.Initialize(channels.Async(), MessageType::AsyncInitialize, t->sessionId_, {},
                            MessageType::AsyncInitializeResponse, deadline, header, why);
    if (s != kSuccess)
    {
        return fail(s, why);
    }

    auto limit = Toolkit::Hislip::EncodeU64(kReceiveLimit);
    s = channels.Send(channels.Async(), MessageType::AsyncMaximumMessageSize, 0, 0,
                      std::string_view(reinterpret_cast<const char*>(limit.data()), limit.size()),
                      deadline);
    if (s == kSuccess)
    {
        s = channels.AwaitAsync(MessageType::AsyncMaximumMessageSizeResponse, header, deadline);
    }
    if (s != kSuccess)
    {
        return fail(s, "no AsyncMaximumMessageSizeResponse: " + channels.LastError());
    }
    if (header.payloadLength != Toolkit::Hislip::kMaximumMessageSizePayload)
    {
        return fail(kErrorIo, "AsyncMaximumMessageSizeResponse carries " +
                                  std::to_string(header.payloadLength) + " bytes instead of 8");
    }
    std::uint8_t size[8];
    s = channels.Check(
        channels.Async().ReadExact(reinterpret_cast<char*>(size), sizeof size, deadline),
        channels.Async());
    if (s != kSuccess)
    {
        return fail(s, channels.LastError());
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

ViStatus HislipTransport::Write(std::string_view message, std::string_view tail,
                                const Deadline& deadline)
{
    if (channels_.Broken())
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
        ViStatus s =
            channels_.Send(channels_.Sync(), last ? MessageType::DataEnd : MessageType::Data,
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
    if (channels_.Broken())
    {
        channels_.LastError() =
            channels_.LastError().empty() ? "the HiSLIP session has ended" : channels_.LastError();
        return kErrorConnectionLost;
    }
    std::size_t target = out.size() + max;
    while (out.size() < target)
    {
        if (!inMessage_)
        {
            Header header;
            ViStatus s = channels_.ReadHeader(channels_.Sync(), kReceiveLimit, header, deadline);
            if (s != kSuccess)
            {
                return s;
            }
            if (header.Is(MessageType::Data) || header.Is(MessageType::DataEnd))
            {
                if (answerId_ && header.parameter != *answerId_)
                {
                    // The answer to a query that was given up on.
                    if ((s = channels_.Check(channels_.Sync().Skip(header.payloadLength, deadline),
                                             channels_.Sync())) != kSuccess)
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
                return channels_.TakeFatalError(channels_.Sync(), header, deadline);
            }
            else if (header.Is(MessageType::Error))
            {
                std::string text;
                s = channels_.ReadText(channels_.Sync(), header, text, deadline);
                channels_.LastError() = "the instrument reported HiSLIP error " +
                                        std::to_string(header.control) +
                                        (text.empty() ? std::string() : ": " + text);
                return s != kSuccess ? s : kErrorIo;
            }
            else
            {
                if ((s = channels_.Check(channels_.Sync().Skip(header.payloadLength, deadline),
                                         channels_.Sync())) != kSuccess)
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
            ViStatus s = channels_.Check(
                channels_.Sync().AppendTo(out,
                                          static_cast<std::size_t>(std::min<std::uint64_t>(
                                              payloadLeft_, target - out.size())),
                                          deadline),
                channels_.Sync());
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
    if (channels_.Broken())
    {
        return kErrorConnectionLost;
    }
    ViStatus s =
        channels_.Send(channels_.Async(), MessageType::AsyncDeviceClear, 0, 0, {}, deadline);
    Header header;
    if (s == kSuccess)
    {
        s = channels_.AwaitAsync(MessageType::AsyncDeviceClearAcknowledge, header, deadline);
    }
    if (s == kSuccess)
    {
        s = channels_.Check(channels_.Async().Skip(header.payloadLength, deadline),
                            channels_.Async());
    }
    if (s == kSuccess)
    {
        // Synchronized mode requested.
        s = channels_.Send(channels_.Sync(), MessageType::DeviceClearComplete, 0, 0, {}, deadline);
    }
    if (s == kSuccess && inMessage_)
    {
        s = channels_.Check(channels_.Sync().Skip(payloadLeft_, deadline), channels_.Sync());
        inMessage_ = false;
        payloadLeft_ = 0;
    }
    while (s == kSuccess)
    {
        s = channels_.ReadHeader(channels_.Sync(), kReceiveLimit, header, deadline);
        if (s != kSuccess)
        {
            break;
        }
        if (header.Is(MessageType::FatalError))
        {
            return channels_.TakeFatalError(channels_.Sync(), header, deadline);
        }
        s = channels_.Check(channels_.Sync().Skip(header.payloadLength, deadline),
                            channels_.Sync());
        if (header.Is(MessageType::DeviceClearAcknowledge))
        {
            break;
        }
    }
    if (s != kSuccess)
    {
        if (channels_.LastError().empty() || s == kErrorTimeout)
        {
            channels_.LastError() = "device clear did not complete: " + channels_.LastError();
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
    if (channels_.Broken())
    {
        return kErrorConnectionLost;
    }
    ViStatus s = channels_.Send(channels_.Async(), MessageType::AsyncStatusQuery,
                                TakeRmtDelivered(), messageId_ - 2u, {}, deadline);
    Header header;
    if (s == kSuccess)
    {
        s = channels_.AwaitAsync(MessageType::AsyncStatusResponse, header, deadline);
    }
    if (s == kSuccess)
    {
        s = channels_.Check(channels_.Async().Skip(header.payloadLength, deadline),
                            channels_.Async());
        statusByte = header.control;
    }
    return s;
}

void HislipTransport::Shutdown()
{
    channels_.Shutdown();
}

} // namespace Tollmark::Varnock::Runtime::Visa
