// The refusals of RuntimeWrapperCustomer, one per operation, expanded from the
// operation rows of RuntimeCallSignatures.h.

#include "common/RuntimeWrapperCustomer.h"

#include "common/Exceptions.h"

#include <string>

namespace Tollmark::Varnock::Common
{

RuntimeWrapperCustomer::RuntimeWrapperCustomer(BlockBase* owner) : RuntimeWrapperBase(owner) {}

void RuntimeWrapperCustomer::NotSupported(const char* operation)
{
    throw FunctionNotSupportedException(
        std::string("Tollmark::Varnock::Common::RuntimeWrapperCustomer::") + operation);
}

#define VARNOCK_NOT_SUPPORTED(ret, name, parameters, arguments, ...)                               \
    ret RuntimeWrapperCustomer::name parameters                                                    \
    {                                                                                              \
        Unused arguments;                                                                          \
        NotSupported(#name);                                                                       \
    }
#define VARNOCK_CONSOLE_NOT_SUPPORTED(name, printfParameters, formatIndex, firstArg, parameters,   \
                                      arguments, ...)                                              \
    VARNOCK_NOT_SUPPORTED(void, name, parameters, arguments)
VARNOCK_RUNTIME_CALLS(VARNOCK_NOT_SUPPORTED, VARNOCK_CONSOLE_NOT_SUPPORTED)
#undef VARNOCK_CONSOLE_NOT_SUPPORTED
#undef VARNOCK_NOT_SUPPORTED

} // namespace Tollmark::Varnock::Common
