// Encoding and decoding of the 16-byte HiSLIP message header and the names
// of its message types.
#include "toolkit/hislip/HislipCodec.h"

namespace Tollmark::Varnock::Toolkit::Hislip
{
namespace
{

constexpr std::string_view kTypeNames[] = {
    "Initialize",
    "InitializeResponse",
    "FatalError",
    "Error",
    "AsyncLock",
    "AsyncLockResponse",
    "Data",
    "DataEnd",
    "DeviceClearComplete",
    "DeviceClearAcknowledge",
    "AsyncRemoteLocalControl",
    "AsyncRemoteLocalResponse",
    "Trigger",
    "Interrupted",
    "AsyncInterrupted",
    "AsyncMaximumMessageSize",
    "AsyncMaximumMessageSizeResponse",
    "AsyncInitialize",
    "AsyncInitializeResponse",
    "AsyncDeviceClear",
    "AsyncServiceRequest",
    "AsyncStatusQuery",
    "AsyncStatusResponse",
    "AsyncDeviceClearAcknowledge",
    "AsyncLockInfo",
    "AsyncLockInfoResponse",
};

constexpr std::string_view kFatalNames[] = {
    "unidentified error",
    "poorly formed message header",
    "attempt to use connection without both channels established",
    "invalid initialization sequence",
    "server refused connection due to maximum number of clients exceeded",
};

void PutBigEndian(std::uint8_t* out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        out[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

std::uint64_t GetBigEndian(const std::uint8_t* in, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
    {
        value = (value << 8) | in[i];
    }
    return value;
}

} // namespace

HeaderBytes EncodeHeader(const Header& header)
{
    HeaderBytes bytes{};
    bytes[0] = 'H';
    bytes[1] = 'S';
    bytes[2] = header.type;
    bytes[3] = header.control;
    PutBigEndian(&bytes[4], header.parameter, 4);
    PutBigEndian(&bytes[8], header.payloadLength, 8);
    return bytes;
}

std::string EncodeMessage(MessageType type, std::uint8_t control, std::uint32_t parameter,
                          std::string_view payload)
{
    HeaderBytes header = EncodeHeader(MakeHeader(type, control, parameter, payload.size()));
    std::string message(reinterpret_cast<const char*>(header.data()), header.size());
    message.append(payload);
    return message;
}

bool DecodeHeader(const std::uint8_t* bytes, Header& header)
{
    if (bytes[0] != 'H' || bytes[1] != 'S')
    {
        return false;
    }
    header.type = bytes[2];
    header.control = bytes[3];
    header.parameter = static_cast<std::uint32_t>(GetBigEndian(&bytes[4], 4));
    header.payloadLength = GetBigEndian(&bytes[8], 8);
    return true;
}

std::string_view MessageTypeName(std::uint8_t type)
{
    return type < std::size(kTypeNames) ? kTypeNames[type] : std::string_view("Unknown");
}

std::string_view FatalErrorName(std::uint8_t code)
{
    return code < std::size(kFatalNames) ? kFatalNames[code] : std::string_view("unknown error");
}

std::array<std::uint8_t, 8> EncodeU64(std::uint64_t value)
{
    std::array<std::uint8_t, 8> bytes{};
    PutBigEndian(bytes.data(), value, 8);
    return bytes;
}

std::uint64_t DecodeU64(const std::uint8_t* bytes)
{
    return GetBigEndian(bytes, 8);
}

} // namespace Tollmark::Varnock::Toolkit::Hislip
