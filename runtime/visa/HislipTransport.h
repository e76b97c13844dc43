// The HiSLIP transport of a VISA session.
#pragma once

#include "runtime/visa/HislipChannels.h"
#include "runtime/visa/Transport.h"
#include "toolkit/hislip/HislipCodec.h"

#include <memory>
#include <optional>

namespace Tollmark::Varnock::Runtime::Visa
{

// A HiSLIP client session in synchronized mode: the synchronous channel
// carries the messages, the asynchronous one device clear and the status
// query. Answers whose message id is not that of the last message sent
// (answers to an earlier, abandoned query) are dropped.
class HislipTransport final : public Transport
{
public:
    // The largest payload the instrument may send us; told to it at opening.
    static constexpr std::uint64_t kReceiveLimit = 1024 * 1024;
    // The largest payload accepted on the asynchronous channel.
    static constexpr std::uint64_t kAsyncReceiveLimit = HislipChannels::kAsyncReceiveLimit;
    // Our vendor id in Initialize.
    static constexpr char kVendorId[2] = {'V', 'K'};

    // Both connections and the opening exchange, every wait within the
    // deadline. Failures answer VI_ERROR_RSRC_NFOUND (VI_ERROR_RSRC_BUSY when
    // the instrument has too many clients, VI_ERROR_TMO on abort).
    static std::unique_ptr<HislipTransport> Open(const std::string& host, std::uint16_t port,
                                                 const std::string& subAddress,
                                                 const Deadline& deadline, const AbortSignal& abort,
                                                 ViStatus& status, std::string& error);

    ViStatus Write(std::string_view message, std::string_view tail,
                   const Deadline& deadline) override;
    ViStatus Read(std::string& out, std::size_t max, ReadMode mode, const Deadline& deadline,
                  bool& end) override;
    // Device clear: AsyncDeviceClear, then DeviceClearComplete; everything
    // the instrument sent before its DeviceClearAcknowledge is dropped.
    ViStatus Clear(const Deadline& deadline) override;
    ViStatus ReadStatusByte(std::uint8_t& statusByte, const Deadline& deadline) override;
    void Shutdown() override;
    std::string LastError() const override { return channels_.LastError(); }

    std::uint16_t SessionId() const { return sessionId_; }
    std::uint64_t ServerMaximumMessageSize() const { return serverMaximum_; }

private:
    explicit HislipTransport(const AbortSignal& abort) : channels_(abort) {}

    std::uint8_t TakeRmtDelivered();

    HislipChannels channels_;
    std::uint16_t sessionId_ = 0;
    std::uint64_t serverMaximum_ = 0;
    std::uint32_t messageId_ = Toolkit::Hislip::kInitialMessageId;
    std::optional<std::uint32_t> answerId_; // id of the last DataEnd sent
    bool rmtDelivered_ = false;
    bool inMessage_ = false;
    bool messageIsEnd_ = false;
    std::uint64_t payloadLeft_ = 0;
};

} // namespace Tollmark::Varnock::Runtime::Visa
