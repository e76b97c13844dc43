#pragma once

// The HiSLIP message header: pure encoding and decoding, no I/O, so that a
// client and a server can share it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Toolkit::Hislip
{

enum class MessageType : std::uint8_t
{
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    AsyncRemoteLocalControl = 10,
    AsyncRemoteLocalResponse = 11,
    Trigger = 12,
    Interrupted = 13,
    AsyncInterrupted = 14,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncServiceRequest = 20,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
};

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint16_t kDefaultPort = 4880;
// Protocol version 1.0: major in the upper byte.
inline constexpr std::uint16_t kProtocolVersion = 0x0100;
// The first message id after initialisation and after a device clear.
inline constexpr std::uint32_t kInitialMessageId = 0xFFFFFF00u;
// Control bit 0 of Data, DataEnd, Trigger and AsyncStatusQuery.
inline constexpr std::uint8_t kControlRmtDelivered = 0x01;
// Control bit 0 of InitializeResponse and of the device-clear feature bytes.
inline constexpr std::uint8_t kControlOverlapped = 0x01;
// The size of AsyncMaximumMessageSize and its response's payload.
inline constexpr std::size_t kMaximumMessageSizePayload = 8;

enum class FatalErrorCode : std::uint8_t
{
    Unidentified = 0,
    PoorlyFormedHeader = 1,
    ConnectionWithoutBothChannels = 2,
    InvalidInitializationSequence = 3,
    TooManyClients = 4,
};

enum class ErrorCode : std::uint8_t
{
    Unidentified = 0,
    UnrecognizedMessageType = 1,
    UnrecognizedControlCode = 2,
    UnrecognizedVendorMessage = 3,
    MessageTooLarge = 4,
};

struct Header
{
    std::uint8_t type = 0; // a MessageType, kept raw so that unknown types decode
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::uint64_t payloadLength = 0;

    bool Is(MessageType t) const { return type == static_cast<std::uint8_t>(t); }
};

constexpr Header MakeHeader(MessageType type, std::uint8_t control, std::uint32_t parameter,
                            std::uint64_t payloadLength)
{
    return Header{static_cast<std::uint8_t>(type), control, parameter, payloadLength};
}

using HeaderBytes = std::array<std::uint8_t, kHeaderSize>;

HeaderBytes EncodeHeader(const Header& header);
// A whole message: header and payload, the header's length set from it.
std::string EncodeMessage(MessageType type, std::uint8_t control, std::uint32_t parameter,
                          std::string_view payload = {});

// False when the bytes do not start with the prologue "HS".
bool DecodeHeader(const std::uint8_t* bytes, Header& header);

// "DataEnd"; "Unknown" for a type beyond the table.
std::string_view MessageTypeName(std::uint8_t type);
std::string_view FatalErrorName(std::uint8_t code);

// Message ids advance by 2 after each Data, DataEnd or Trigger, modulo 2^32.
constexpr std::uint32_t NextMessageId(std::uint32_t id)
{
    return id + 2u;
}

// Initialize: client version in the upper 16 bits, vendor id in the lower.
constexpr std::uint32_t InitializeParameter(std::uint16_t version, char vendor0, char vendor1)
{
    return (static_cast<std::uint32_t>(version) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(vendor0)) << 8) |
           static_cast<std::uint8_t>(vendor1);
}
// InitializeResponse: server version upper 16 bits, session id lower 16.
constexpr std::uint16_t ServerVersion(std::uint32_t parameter)
{
    return static_cast<std::uint16_t>(parameter >> 16);
}
constexpr std::uint16_t SessionId(std::uint32_t parameter)
{
    return static_cast<std::uint16_t>(parameter & 0xFFFFu);
}

// The 8-byte big-endian payload of the maximum-message-size exchange.
std::array<std::uint8_t, 8> EncodeU64(std::uint64_t value);
std::uint64_t DecodeU64(const std::uint8_t* bytes);

} // namespace Tollmark::Varnock::Toolkit::Hislip
