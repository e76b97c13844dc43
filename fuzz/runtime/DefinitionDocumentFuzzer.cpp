// Feeds arbitrary text to the reader of a block definition document and
// checks every value rule it found against a few values.

#include "runtime/procedure/BlockCatalogue.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tollmark::Varnock::Runtime;
    try
    {
        const auto catalogue =
            BlockCatalogue::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
        for (const auto& function : catalogue.Functions())
            for (const auto& rule : function.parameters)
                for (const char* value : {"", "0", "-1e309", "TRUE", "x"})
                {
                    try
                    {
                        rule.Check(value);
                    }
                    catch (const std::exception&)
                    {
                        // CatalogueError, or the document's pattern being no regex.
                    }
                }
    }
    catch (const std::runtime_error&)
    {
        // CatalogueError or DocumentError: the text a user would see.
    }
    return 0;
}
