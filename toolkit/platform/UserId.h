#pragma once

// Which user the process acts as, for checks that files, folders and peers
// belong to that user.

#include <cstdint>

namespace Tollmark::Varnock::Toolkit::Platform
{

// The effective user id of the process.
std::uint32_t EffectiveUserId();

} // namespace Tollmark::Varnock::Toolkit::Platform
