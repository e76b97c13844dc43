// Instrument bytes as a log line shows them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

// Instrument bytes as a log line shows them: quoted, control bytes escaped
// (\n, \r, \t, \xHH), cut after `maxBytes` with the whole length told.
inline std::string ShownText(std::string_view text, std::size_t maxBytes)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < maxBytes; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n')
            out += "\\n";
        else if (text[i] == '\r')
            out += "\\r";
        else if (text[i] == '\t')
            out += "\\t";
        else if (text[i] == '"' || text[i] == '\\')
            out += std::string("\\") + text[i];
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
        else
            out += text[i];
    }
    out += "\"";
    if (text.size() > maxBytes)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace Tollmark::Varnock::Runtime::Visa
