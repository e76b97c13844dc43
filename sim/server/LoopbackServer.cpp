// Message bytes made printable for the log.

#include "sim/server/LoopbackServer.h"

#include <cstdio>

namespace Tollmark::Varnock::Sim
{

std::string Printable(std::string_view bytes)
{
    constexpr std::size_t kShown = 200;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c >= 0x7F)
        {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
        else
            out.push_back(static_cast<char>(c));
    }
    if (bytes.size() > kShown)
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

} // namespace Tollmark::Varnock::Sim
