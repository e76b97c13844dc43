// The two connections of a HiSLIP session and the messages on them.
#pragma once

#include "runtime/visa/TcpSocket.h"
#include "toolkit/hislip/HislipCodec.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

// The synchronous and the asynchronous channel of one HiSLIP session: each
// message framed on its way out, each header checked on its way in, a
// FatalError taken from or sent to the instrument. Both channels share one
// error text and end together: once broken, the session stays broken.
class HislipChannels
{
public:
    // The largest payload accepted on the asynchronous channel.
    static constexpr std::uint64_t kAsyncReceiveLimit = 4096;

    explicit HislipChannels(const AbortSignal& abort) : sync_(abort), async_(abort) {}

    TcpSocket& Sync() { return sync_; }
    TcpSocket& Async() { return async_; }
    bool Broken() const { return broken_; }
    std::string& LastError() { return lastError_; }
    const std::string& LastError() const { return lastError_; }

    // `status` of an operation on `channel`; a failure takes the channel's
    // text, a lost connection breaks the session.
    ViStatus Check(ViStatus status, const TcpSocket& channel);
    ViStatus Send(TcpSocket& channel, Toolkit::Hislip::MessageType type, std::uint8_t control,
                  std::uint32_t parameter, std::string_view payload, const Deadline& deadline);
    // A whole header, its payload announced within `limit`.
    ViStatus ReadHeader(TcpSocket& channel, std::uint64_t limit, Toolkit::Hislip::Header& header,
                        const Deadline& deadline);
    // Reads a short payload (an error text), keeping at most 1024 bytes of it.
    ViStatus ReadText(TcpSocket& channel, const Toolkit::Hislip::Header& header, std::string& text,
                      const Deadline& deadline);
    // The instrument ended the session with FatalError.
    ViStatus TakeFatalError(TcpSocket& channel, const Toolkit::Hislip::Header& header,
                            const Deadline& deadline);
    // We end the session: FatalError to the instrument, both channels down.
    ViStatus ProtocolViolation(Toolkit::Hislip::FatalErrorCode code, std::string why);
    // One channel's opening exchange: sends the request, reads the response
    // of the wanted type and skips its payload. On failure the status tells
    // busy (too many clients) from other failures and `why` says what happened.
    ViStatus Initialize(TcpSocket& channel, Toolkit::Hislip::MessageType request,
                        std::uint32_t parameter, std::string_view payload,
                        Toolkit::Hislip::MessageType response, const Deadline& deadline,
                        Toolkit::Hislip::Header& header, std::string& why);
    // Waits on the asynchronous channel for `wanted`, skipping anything else.
    ViStatus AwaitAsync(Toolkit::Hislip::MessageType wanted, Toolkit::Hislip::Header& header,
                        const Deadline& deadline);
    // Makes waits on both channels in other threads end.
    void Shutdown();

private:
    TcpSocket sync_;
    TcpSocket async_;
    bool broken_ = false;
    std::string lastError_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
