#pragma once

// printf formatting of log texts into a bounded buffer.

#include "common/Export.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Common
{

// Log texts are formatted once, printf-style, into this many bytes: at most
// 1023 characters; a longer text is cut.
constexpr std::size_t kFormattedTextCapacity = 1024;

// vsnprintf into a 1024-byte buffer; an encoding error gives "".
VARNOCK_EXPORT std::string FormatBoundedText(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));
VARNOCK_EXPORT std::string FormatBoundedTextF(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

} // namespace Tollmark::Varnock::Common
