#pragma once
// One TCP connection of a HiSLIP session as the server sees it: headers and
// payloads read through a buffer (a payload is never held whole unless the
// caller asks for a bounded one), and whole messages sent under a lock, so the
// two threads of a session never interleave their messages on one connection.

#include "toolkit/hislip/HislipCodec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

class HislipChannel
{
public:
    // Takes the descriptor and closes it on destruction; sets TCP_NODELAY.
    explicit HislipChannel(int fd);
    ~HislipChannel();
    HislipChannel(const HislipChannel&) = delete;
    HislipChannel& operator=(const HislipChannel&) = delete;

    enum class HeaderRead
    {
        Ok,
        Closed,     // the peer closed (or reset) before a whole header came
        NoPrologue, // sixteen bytes came that do not start with "HS"
    };
    HeaderRead ReadHeader(Tollmark::Varnock::Toolkit::Hislip::Header& header);

    // Up to `max` payload bytes, at least one; the view lives until the next
    // read. Empty when the peer closed.
    std::string_view ReadSome(std::size_t max);
    // Exactly `count` bytes (the caller bounds it); false when the peer closed.
    bool ReadExact(std::size_t count, std::string& out);
    // Drops `count` bytes without holding more than the buffer.
    bool Skip(std::uint64_t count);

    // One whole message, header and payload in one call; false when the
    // connection is gone.
    bool Send(Tollmark::Varnock::Toolkit::Hislip::MessageType type, std::uint8_t control,
              std::uint32_t parameter, std::string_view payload = {});

    // Ends reads and sends in progress in other threads; the descriptor
    // stays valid until destruction.
    void Shutdown();

    std::uint16_t PeerPort() const { return peerPort_; }

    // Reads and sends fail once nothing has moved for `idle` (zero: never);
    // IdledOut() then tells a read that ended so from a peer that closed.
    void SetIdleTimeout(std::chrono::milliseconds idle);
    bool IdledOut() const { return idledOut_; }

private:
    bool Fill();

    static constexpr std::size_t kBufferSize = 256 * 1024;

    int fd_;
    std::uint16_t peerPort_ = 0;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool idledOut_ = false;
    std::mutex sendMutex_;
};

} // namespace Tollmark::Varnock::Sim
