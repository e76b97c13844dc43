// Feeds arbitrary text to the reader of a station file, and arbitrary
// URLs to the masking of a results server's password: a password written
// in a URL never appears in what is shown.

#include "fuzz/support/ScratchFolder.h"
#include "runtime/forward/ServerUrl.h"
#include "runtime/forward/StationFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tollmark::Varnock::Runtime;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = Tollmark::Varnock::Fuzz::WriteScratchFile("station.yaml", text);
    try
    {
        (void)ReadStationFile(file);
    }
    catch (const std::exception&)
    {
        // The file and the reason, as a user would see them.
    }

    (void)MaskedUrl(std::string(text));
    // The input as a password between user and host.
    const std::string secret(text.substr(0, text.find_first_of("@/?:& ")));
    if (secret.size() >= 4 && secret != "***")
    {
        const auto shown = MaskedUrl("postgresql://station:" + secret +
                                     "@db/varnock?password=" + secret + "&sslmode=require");
        if (shown.find(":" + secret + "@") != std::string::npos ||
            shown.find("password=" + secret) != std::string::npos)
            std::abort();
    }
    return 0;
}
