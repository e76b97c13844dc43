// Feeds arbitrary text to the reader of a CSV path table (frequency MHz,
// loss dB) and looks the table up where it has data.

#include "fuzz/support/ScratchFolder.h"
#include "runtime/services/PathLossTable.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Tollmark::Varnock::Runtime::PathLossTable;
    const auto file = Tollmark::Varnock::Fuzz::WriteScratchFile(
        "table.csv", std::string_view(reinterpret_cast<const char*>(data), size));
    try
    {
        PathLossTable table;
        table.AddTable("path", file);
        const auto read = PathLossTable::ReadTable(file);
        for (const double mhz : {read.frequenciesMHz.front(), read.frequenciesMHz.back()})
            table.Transmission("path", mhz * 1e6);
    }
    catch (const std::exception&)
    {
        // PathLossError for a bad table; a look-up outside it fails too.
    }
    return 0;
}
