#pragma once

// Who and where: the names a run records for its report.

#include <string>

namespace Tollmark::Varnock::Toolkit::Platform
{

// This machine's host name ("" when it cannot be had).
std::string HostName();
// The login name of the user running the process ("" when unknown).
std::string LoginName();

} // namespace Tollmark::Varnock::Toolkit::Platform
