// Compiling a regular expression once its repetition counts are found
// bounded.
#include "runtime/procedure/BoundedRegex.h"

#include <cctype>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Whether the digits from `at` name a count above the bound (or are too
// many to read); moves `at` past them.
bool CountTooLarge(const std::string& pattern, std::size_t& at)
{
    long count = 0;
    bool tooLarge = false;
    for (; at < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[at])); ++at)
        if (!tooLarge && (count = count * 10 + (pattern[at] - '0')) > kMostRegexRepetitions)
            tooLarge = true;
    return tooLarge;
}

} // namespace

std::regex CompileBoundedRegex(const std::string& pattern)
{
    bool inClass = false;
    for (std::size_t at = 0; at < pattern.size(); ++at)
    {
        const char c = pattern[at];
        if (c == '\\')
            ++at; // the escaped character is no brace
        else if (inClass)
            inClass = c != ']';
        else if (c == '[')
            inClass = true;
        else if (c == '{')
        {
            ++at;
            bool tooLarge = CountTooLarge(pattern, at);
            if (at < pattern.size() && pattern[at] == ',')
            {
                ++at;
                tooLarge = CountTooLarge(pattern, at) || tooLarge;
            }
            if (tooLarge)
                throw std::regex_error(std::regex_constants::error_badbrace);
            --at; // the loop steps past the last character read
        }
    }
    return std::regex(pattern);
}

} // namespace Tollmark::Varnock::Runtime
