// Linux form of Identity.h: the host name and the login name a run records.
#include "toolkit/platform/Identity.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace Tollmark::Varnock::Toolkit::Platform
{

std::string HostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::string LoginName()
{
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return {};
}

} // namespace Tollmark::Varnock::Toolkit::Platform
