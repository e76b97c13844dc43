// The VISA status codes and their texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

// VISA completion and error codes: 32-bit, negative means an error.
using ViStatus = std::int32_t;

constexpr ViStatus ToStatus(std::uint32_t bits)
{
    return static_cast<ViStatus>(bits);
}

inline constexpr ViStatus kSuccess = 0;
inline constexpr ViStatus kSuccessTermChar = ToStatus(0x3FFF0005u);
inline constexpr ViStatus kSuccessMaxCount = ToStatus(0x3FFF0006u);
inline constexpr ViStatus kErrorSystem = ToStatus(0xBFFF0000u);
inline constexpr ViStatus kErrorInvalidObject = ToStatus(0xBFFF000Eu);
inline constexpr ViStatus kErrorResourceNotFound = ToStatus(0xBFFF0011u);
inline constexpr ViStatus kErrorInvalidResourceName = ToStatus(0xBFFF0012u);
inline constexpr ViStatus kErrorTimeout = ToStatus(0xBFFF0015u);
inline constexpr ViStatus kErrorAttributeNotSupported = ToStatus(0xBFFF001Du);
inline constexpr ViStatus kErrorAttributeStateNotSupported = ToStatus(0xBFFF001Eu);
inline constexpr ViStatus kErrorIo = ToStatus(0xBFFF003Eu);
inline constexpr ViStatus kErrorOperationNotSupported = ToStatus(0xBFFF0067u);
inline constexpr ViStatus kErrorResourceBusy = ToStatus(0xBFFF0072u);
inline constexpr ViStatus kErrorConnectionLost = ToStatus(0xBFFF00A6u);

struct StatusInfo
{
    ViStatus value;
    std::string_view name;
    std::string_view description;
};

// Every status this layer answers, one row each.
inline constexpr StatusInfo kStatusTable[] = {
    {kSuccess, "VI_SUCCESS", "Operation completed successfully."},
    {kSuccessTermChar, "VI_SUCCESS_TERM_CHAR", "The termination character was read."},
    {kSuccessMaxCount, "VI_SUCCESS_MAX_CNT", "The number of bytes read reached the limit."},
    {kErrorSystem, "VI_ERROR_SYSTEM_ERROR", "Unknown system error."},
    {kErrorInvalidObject, "VI_ERROR_INV_OBJECT", "The session or object reference is invalid."},
    {kErrorResourceNotFound, "VI_ERROR_RSRC_NFOUND", "The resource is not present in the system."},
    {kErrorInvalidResourceName, "VI_ERROR_INV_RSRC_NAME", "Invalid resource reference."},
    {kErrorTimeout, "VI_ERROR_TMO", "Timeout expired before the operation completed."},
    {kErrorAttributeNotSupported, "VI_ERROR_NSUP_ATTR",
     "The attribute is not supported by this resource."},
    {kErrorAttributeStateNotSupported, "VI_ERROR_NSUP_ATTR_STATE",
     "The attribute value is not supported."},
    {kErrorIo, "VI_ERROR_IO", "An unknown I/O error occurred during transfer."},
    {kErrorOperationNotSupported, "VI_ERROR_NSUP_OPER",
     "The operation is not supported by this resource."},
    {kErrorResourceBusy, "VI_ERROR_RSRC_BUSY", "The resource is busy."},
    {kErrorConnectionLost, "VI_ERROR_CONN_LOST", "The connection for the session was lost."},
};

// The row of a status, or nullptr for a value this layer does not know.
const StatusInfo* FindStatus(ViStatus status);

// "VI_ERROR_TMO (0xBFFF0015)"; unknown values as their hexadecimal form.
std::string StatusText(ViStatus status);

// Attributes.
inline constexpr std::uint32_t kAttrTimeoutValue = 0x3FFF001Au;
inline constexpr std::uint32_t kAttrTermChar = 0x3FFF0018u;
inline constexpr std::uint32_t kAttrTermCharEnabled = 0x3FFF0038u;
// The timeout attribute's value for "wait without limit".
inline constexpr std::uint64_t kTimeoutInfinite = 0xFFFFFFFFu;

} // namespace Tollmark::Varnock::Runtime::Visa
