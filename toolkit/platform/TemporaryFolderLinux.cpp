// Linux form of TemporaryFolder.h: unique folders made under a parent (mkdtemp).
#include "toolkit/platform/TemporaryFolder.h"

#include <stdlib.h>

#include <string>

namespace Tollmark::Varnock::Toolkit::Platform
{

std::filesystem::path MakeUniqueFolder(const std::filesystem::path& pattern)
{
    std::string name = pattern.string();
    if (::mkdtemp(name.data()) == nullptr)
        return {};
    return name;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
