// Reading VISA resource strings into addresses, with the fault's text.
#include "runtime/visa/ResourceString.h"

#include "toolkit/text/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace Tollmark::Varnock::Runtime::Visa
{
namespace
{

using Toolkit::Text::EqualsNoCase;
using Toolkit::Text::StartsWithNoCase;
using Toolkit::Text::Trim;

bool AllDigits(std::string_view text)
{
    if (text.empty())
    {
        return false;
    }
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
        {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> SplitOnDoubleColon(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;)
    {
        std::size_t at = text.find("::");
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
        {
            return parts;
        }
        text.remove_prefix(at + 2);
    }
}

bool ParsePort(std::string_view text, std::uint16_t& port)
{
    unsigned value = 0;
    if (!AllDigits(text) || text.size() > 5)
    {
        return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value == 0 || value > 65535)
    {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

bool ValidHost(std::string_view host)
{
    if (host.empty())
    {
        return false;
    }
    for (char c : host)
    {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '/')
        {
            return false;
        }
    }
    return true;
}

ParsedResource Fail(ViStatus status, std::string text)
{
    ParsedResource result;
    result.status = status;
    result.error = std::move(text);
    return result;
}

ParsedResource BadName(std::string_view resource, std::string_view why)
{
    return Fail(kErrorInvalidResourceName, "Invalid VISA resource string '" +
                                               std::string(resource) + "': " + std::string(why));
}

// An IPv6 address in brackets holds "::" of its own: its pieces are joined
// back into the host field. False when the ']' is missing.
bool JoinBracketedHost(std::vector<std::string_view>& parts)
{
    if (parts.size() <= 2 || !parts[1].starts_with('[') ||
        parts[1].find(']') != std::string_view::npos)
    {
        return true;
    }
    std::size_t close = 2;
    while (close < parts.size() && parts[close].find(']') == std::string_view::npos)
    {
        ++close;
    }
    if (close == parts.size())
    {
        return false;
    }
    const char* begin = parts[1].data();
    const char* end = parts[close].data() + parts[close].size();
    parts[1] = std::string_view(begin, static_cast<std::size_t>(end - begin));
    parts.erase(parts.begin() + 2, parts.begin() + static_cast<long>(close) + 1);
    return true;
}

ParsedResource UnsupportedInterface(std::string_view original,
                                    const std::vector<std::string_view>& parts)
{
    std::string_view interface = parts[0];
    std::size_t letters = 0;
    while (letters < interface.size() &&
           std::isalpha(static_cast<unsigned char>(interface[letters])))
    {
        ++letters;
    }
    if (letters == 0 || parts.size() < 2)
    {
        return BadName(original, "expected TCPIP[board]::host::...");
    }
    return Fail(kErrorResourceNotFound, "VISA interface '" +
                                            std::string(interface.substr(0, letters)) +
                                            "' is not supported; only TCPIP resources are");
}

// TCPIP[board]::host: the board number and the host (brackets of IPv6 removed).
ParsedResource ReadBoardAndHost(std::string_view original,
                                const std::vector<std::string_view>& parts)
{
    ParsedResource result;
    std::string_view board = parts[0].substr(5);
    if (!board.empty())
    {
        if (!AllDigits(board) || board.size() > 4)
        {
            return BadName(original, "the board number after TCPIP must be decimal digits");
        }
        std::from_chars(board.data(), board.data() + board.size(), result.address.board);
    }
    if (parts.size() < 2 || !ValidHost(parts[1]))
    {
        return BadName(original, "the host name is missing or malformed");
    }
    std::string& host = result.address.host;
    host = std::string(parts[1]);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    {
        host = host.substr(1, host.size() - 2);
    }
    return result;
}

// TCPIP[board]::host::port::SOCKET
ParsedResource ReadSocket(std::string_view original, const std::vector<std::string_view>& parts,
                          ParsedResource result)
{
    if (parts.size() != 4)
    {
        return BadName(original, "a socket resource is TCPIP[board]::host::port::SOCKET");
    }
    if (!ParsePort(parts[2], result.address.port))
    {
        return BadName(original, "the port must be a number from 1 to 65535");
    }
    result.address.kind = TransportKind::RawSocket;
    return result;
}

// hislipN[,port]
ParsedResource ReadHislipDevice(std::string_view original, std::string_view device,
                                ParsedResource result)
{
    std::string_view name = device;
    std::size_t comma = device.find(',');
    result.address.port = kHislipDefaultPort;
    if (comma != std::string_view::npos)
    {
        name = device.substr(0, comma);
        if (!ParsePort(device.substr(comma + 1), result.address.port))
        {
            return BadName(original, "the HiSLIP port after ',' must be a number from 1 to 65535");
        }
    }
    if (!AllDigits(name.substr(6)))
    {
        return BadName(original, "a HiSLIP device is hislip followed by a number");
    }
    result.address.kind = TransportKind::Hislip;
    result.address.subAddress = std::string(name);
    return result;
}

// TCPIP[board]::host[::device][::INSTR]
ParsedResource ReadInstrument(std::string_view original, const std::vector<std::string_view>& parts,
                              ParsedResource result)
{
    std::size_t count = parts.size();
    if (count >= 3 && EqualsNoCase(parts.back(), "INSTR"))
    {
        --count;
    }
    if (count > 3)
    {
        return BadName(original, "too many '::' fields for an INSTR resource");
    }
    std::string_view device = count == 3 ? parts[2] : std::string_view("inst0");
    if (device.empty())
    {
        return BadName(original, "the device name is empty");
    }
    if (StartsWithNoCase(device, "hislip"))
    {
        return ReadHislipDevice(original, device, std::move(result));
    }
    if (AllDigits(device))
    {
        return BadName(original, "a port number needs the ::SOCKET suffix");
    }
    return Fail(kErrorResourceNotFound,
                "VISA device '" + std::string(device) +
                    "' (VXI-11) is not supported; use a hislipN device or a ::SOCKET resource");
}

} // namespace

ParsedResource ParseResource(std::string_view original)
{
    std::string_view resource = Trim(original);
    if (resource.empty())
    {
        return BadName(original, "the string is empty");
    }
    std::vector<std::string_view> parts = SplitOnDoubleColon(resource);
    if (!JoinBracketedHost(parts))
    {
        return BadName(original, "an IPv6 address in '[' lacks its ']'");
    }
    if (!StartsWithNoCase(parts[0], "TCPIP"))
    {
        return UnsupportedInterface(original, parts);
    }
    ParsedResource result = ReadBoardAndHost(original, parts);
    if (!result.Ok())
    {
        return result;
    }
    if (EqualsNoCase(parts.back(), "SOCKET"))
    {
        return ReadSocket(original, parts, std::move(result));
    }
    return ReadInstrument(original, parts, std::move(result));
}

} // namespace Tollmark::Varnock::Runtime::Visa
