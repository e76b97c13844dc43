#include "common/platform/UserId.h"

#include <unistd.h>

namespace Tollmark::Varnock::Common::Platform
{

std::uint32_t EffectiveUserId()
{
    return static_cast<std::uint32_t>(::geteuid());
}

} // namespace Tollmark::Varnock::Common::Platform
