// Linux form of UserId.h: the effective user id.
#include "toolkit/platform/UserId.h"

#include <unistd.h>

namespace Tollmark::Varnock::Toolkit::Platform
{

std::uint32_t EffectiveUserId()
{
    return static_cast<std::uint32_t>(::geteuid());
}

} // namespace Tollmark::Varnock::Toolkit::Platform
