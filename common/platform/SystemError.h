#pragma once

// The system's own text for an error code (errno on Linux, GetLastError on
// Windows), for the messages of the platform files and the transports.

#include <string>

namespace Tollmark::Varnock::Common::Platform
{

// Without a line end or a closing full stop; "error N" for a code the
// system has no text for.
std::string SystemErrorText(unsigned long code);

} // namespace Tollmark::Varnock::Common::Platform
