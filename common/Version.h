#pragma once

// The release of every program of this repository, shown by --version.
// Programs that include this link the target varnock_version.

namespace Tollmark::Varnock::Common
{

inline constexpr const char* kVersion = VARNOCK_VERSION;

} // namespace Tollmark::Varnock::Common
