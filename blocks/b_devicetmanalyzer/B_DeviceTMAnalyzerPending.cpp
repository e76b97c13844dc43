// Block functions that this version of the block does not offer yet. Each
// fails with a standard exception naming itself; they are replaced one by one.
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"

#include "common/Exceptions.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

namespace
{
[[noreturn]] void NotAvailable(const char* function)
{
    throw Tollmark::Varnock::Common::StdException(std::string(function) +
                                                  " is not available in this version of the block");
}
} // namespace

#define VARNOCK_PENDING_BLOCK_FUNCTION(Name)                                                       \
    Reply##Name##TypePtr B_DeviceTMAnalyzer::Name(Name##TypePtr&)                                  \
    {                                                                                              \
        NotAvailable(#Name);                                                                       \
    }


#undef VARNOCK_PENDING_BLOCK_FUNCTION

} // namespace TM_B_DeviceTMAnalyzer
