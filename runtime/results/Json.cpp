// JSON text for the readers' --json output.
#include "runtime/results/Json.h"

#include <cstdio>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Appends the literal to `out`: a step builds two objects, each in one string.
void AppendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
            {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            }
            else
                out += c;
        }
    }
    out += '"';
}

} // namespace

std::string JsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    AppendJsonString(out, text);
    return out;
}

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::size_t size = 2;
    for (const auto& [key, value] : fields)
        size += key.size() + value.size() + 8;
    std::string out;
    out.reserve(size);
    out += '{';
    for (const auto& [key, value] : fields)
    {
        if (out.size() > 1)
            out += ", ";
        AppendJsonString(out, key);
        out += ": ";
        AppendJsonString(out, value);
    }
    out += '}';
    return out;
}

} // namespace Tollmark::Varnock::Runtime
