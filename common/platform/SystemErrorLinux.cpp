// Linux form of SystemError.h: strerror.
#include "common/platform/SystemError.h"

#include <cstring>

namespace Tollmark::Varnock::Common::Platform
{

std::string SystemErrorText(unsigned long code)
{
    return std::strerror(static_cast<int>(code));
}

} // namespace Tollmark::Varnock::Common::Platform
