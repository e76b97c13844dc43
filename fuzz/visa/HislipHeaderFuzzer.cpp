// Any 16 bytes either fail the prologue check or decode into a header that
// encodes back to the same bytes.

#include "toolkit/hislip/HislipCodec.h"

#include <cstdint>
#include <cstring>

using namespace Tollmark::Varnock::Toolkit::Hislip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderSize)
    {
        return 0;
    }
    Header header;
    if (!DecodeHeader(data, header))
    {
        if (data[0] == 'H' && data[1] == 'S')
        {
            __builtin_trap();
        }
        return 0;
    }
    HeaderBytes again = EncodeHeader(header);
    if (std::memcmp(again.data(), data, kHeaderSize) != 0)
    {
        __builtin_trap();
    }
    MessageTypeName(header.type);
    FatalErrorName(header.control);
    return 0;
}
