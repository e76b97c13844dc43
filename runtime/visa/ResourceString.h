// The VISA resource strings this layer speaks, read into addresses.
#pragma once

#include "runtime/visa/VisaStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

enum class TransportKind
{
    RawSocket, // TCPIP[board]::host::port::SOCKET
    Hislip,    // TCPIP[board]::host::hislipN[,port][::INSTR]
};

struct ResourceAddress
{
    TransportKind kind = TransportKind::RawSocket;
    int board = 0;
    std::string host;
    std::uint16_t port = 0;
    std::string subAddress; // HiSLIP only: "hislip0", the port part removed
};

inline constexpr std::uint16_t kHislipDefaultPort = 4880;

// The result of reading a resource string: the address, or the status and
// text of why it cannot be used.
struct ParsedResource
{
    ViStatus status = kSuccess;
    std::string error;
    ResourceAddress address;

    bool Ok() const { return status == kSuccess; }
};

// Reads a VISA resource string. Keywords are case-insensitive and the board
// number defaults to 0. A malformed string answers VI_ERROR_INV_RSRC_NAME;
// a well-formed one that names something this layer does not speak (another
// interface, VXI-11) answers VI_ERROR_RSRC_NFOUND; both with a text.
ParsedResource ParseResource(std::string_view resource);

} // namespace Tollmark::Varnock::Runtime::Visa
