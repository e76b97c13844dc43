// printf formatting into 1024 bytes; a longer text is cut, never overrun.
#include "common/TextFormat.h"

#include <cstdio>

namespace Tollmark::Varnock::Common
{

std::string FormatBoundedText(const char* format, va_list args)
{
    if (format == nullptr)
        return {};
    char buffer[kFormattedTextCapacity];
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0)
        return {};
    return std::string(buffer);
}

std::string FormatBoundedTextF(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatBoundedText(format, args);
    va_end(args);
    return text;
}

} // namespace Tollmark::Varnock::Common
