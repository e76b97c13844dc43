// Feeds arbitrary text to the Touchstone reader: the first byte picks the
// port count a file name would imply (0: none), the rest is the file. Every
// file read must answer look-ups inside and outside its data.

#include "runtime/touchstone/TouchstoneFile.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int portsFromName = data[0] % 6;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try
    {
        const auto file =
            Tollmark::Varnock::Runtime::TouchstoneFile::Parse(text, portsFromName, "fuzz.snp");
        const auto& f = file.FrequenciesHz();
        for (const double hz : {f.front(), (f.front() + f.back()) / 2, f.back(), f.back() * 2 + 1})
        {
            try
            {
                file.MagnitudeDb(1, file.Ports(), hz);
                file.Value("S21", hz);
            }
            catch (const Tollmark::Varnock::Runtime::TouchstoneError&)
            {
            }
        }
    }
    catch (const Tollmark::Varnock::Runtime::TouchstoneError&)
    {
    }
    return 0;
}
