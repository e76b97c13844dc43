// Text rules shared by the runtime, the VISA layer and the simulator: trimming
// white space, upper case and comparisons that ignore case. ASCII only, as
// SCPI, resource strings and Touchstone keywords are.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Toolkit::Text
{

inline bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

inline char UpperChar(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The text without leading and trailing white space.
inline std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

inline std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperChar);
    return out;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return UpperChar(x) == UpperChar(y); });
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Text that may hold instrument bytes, made safe as one terminal or log line:
// its own trailing line ends go, every other control byte (ESC included) and
// DEL are shown as \n, \r or \xHH; tabs stay. A terminal never sees an
// escape sequence it did not get from us, and a log line is never split.
inline std::string OneLineShown(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    static constexpr char kHex[] = "0123456789abcdef";
    const auto shownAsIs = [](char c)
    {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 || c == '\t') && byte != 0x7f;
    };
    // Most lines hold nothing to show otherwise: copied whole up to the first byte that is.
    const auto first = std::find_if_not(text.begin(), text.end(), shownAsIs);
    std::string out(text.begin(), first);
    if (first == text.end())
        return out;
    out.reserve(text.size() + 8);
    for (const char c : text.substr(static_cast<std::size_t>(first - text.begin())))
    {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if ((byte < 0x20 && c != '\t') || byte == 0x7f)
        {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
        else
            out += c;
    }
    return out;
}

} // namespace Tollmark::Varnock::Toolkit::Text
