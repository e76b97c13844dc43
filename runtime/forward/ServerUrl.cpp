// The results server's URL: where it comes from, and how it is shown
// (its password masked).
#include "runtime/forward/ServerUrl.h"

#include <cstdlib>

namespace Tollmark::Varnock::Runtime
{

std::string ResultsServerUrl(const std::string& option)
{
    if (!option.empty())
        return option;
    const char* fromEnvironment = std::getenv("VARNOCK_RESULTS_SERVER");
    return fromEnvironment ? fromEnvironment : "";
}

std::string MaskedUrl(const std::string& url)
{
    std::string out = url;
    // postgresql://user:secret@host/db
    const auto scheme = out.find("://");
    if (scheme != std::string::npos)
    {
        const auto authority = scheme + 3;
        const auto end = out.find_first_of("/?", authority);
        const auto at = out.rfind('@', end == std::string::npos ? out.size() : end);
        if (at != std::string::npos && at >= authority)
        {
            const auto colon = out.find(':', authority);
            if (colon != std::string::npos && colon < at)
                out.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // ...?password=secret&... and key=value strings
    for (std::size_t at = out.find("password="); at != std::string::npos;
         at = out.find("password=", at + 1))
    {
        const auto value = at + 9;
        const auto end = out.find_first_of("& ", value);
        out.replace(value, (end == std::string::npos ? out.size() : end) - value, "***");
    }
    return out;
}

} // namespace Tollmark::Varnock::Runtime
