// The standard texts of the SCPI error codes.

#include "sim/core/ScpiErrors.h"

namespace Tollmark::Varnock::Sim
{

std::string_view ScpiErrorText(int code)
{
    switch (code)
    {
#define ANALYZER_SIM_SCPI_ERROR_TEXT(name, value, text)                                            \
    case name:                                                                                     \
        return text;
        ANALYZER_SIM_SCPI_ERRORS(ANALYZER_SIM_SCPI_ERROR_TEXT)
#undef ANALYZER_SIM_SCPI_ERROR_TEXT
    }
    return "Device-specific error";
}

} // namespace Tollmark::Varnock::Sim
