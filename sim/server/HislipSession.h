#pragma once
// One HiSLIP client session as both of its channel threads see it: the two
// connections, the SCPI engine, the flags one thread raises for the other,
// and the texts and Error messages both channels send.

#include "sim/server/HislipChannel.h"
#include "sim/server/HislipServer.h"

#include "toolkit/platform/WakePipe.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Tollmark::Varnock::Sim
{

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
    Toolkit::Platform::WakePipe wake{"hislip session"};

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
    void Fatal(Toolkit::Hislip::FatalErrorCode code, const std::string& text)
    {
        const auto control = static_cast<std::uint8_t>(code);
        sync->Send(Toolkit::Hislip::MessageType::FatalError, control, 0, text);
        if (auto a = AsyncChannel())
            a->Send(Toolkit::Hislip::MessageType::FatalError, control, 0, text);
        Close();
    }
};

// "DataEnd (7)": a message type for the log and for Error texts.
inline std::string TypeText(const Toolkit::Hislip::Header& header)
{
    return std::string(Toolkit::Hislip::MessageTypeName(header.type)) + " (" +
           std::to_string(header.type) + ")";
}

// Messages the client may not send, or that this server does not know.
inline Toolkit::Hislip::ErrorCode Unrecognised(std::uint8_t type)
{
    return type >= 128 ? Toolkit::Hislip::ErrorCode::UnrecognizedVendorMessage
                       : Toolkit::Hislip::ErrorCode::UnrecognizedMessageType;
}

// An Error message (the session goes on); false when the channel is gone.
inline bool SendError(HislipChannel& channel, Toolkit::Hislip::ErrorCode code,
                      const std::string& text)
{
    return channel.Send(Toolkit::Hislip::MessageType::Error, static_cast<std::uint8_t>(code), 0,
                        text);
}

} // namespace Tollmark::Varnock::Sim
