// Resource strings: every input is either refused with a status and a text
// or gives an address with a host and a port.

#include "runtime/visa/ResourceString.h"

#include <cstdint>
#include <string_view>

using namespace Tollmark::Varnock::Runtime::Visa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ParsedResource r = ParseResource(std::string_view(reinterpret_cast<const char*>(data), size));
    if (r.Ok() ? (r.address.host.empty() || r.address.port == 0) : r.error.empty())
    {
        __builtin_trap();
    }
    return 0;
}
