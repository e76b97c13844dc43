#include "common/RuntimeWrapperComChannel.h"

#include "common/Exceptions.h"

namespace Tollmark::Varnock::Common
{

RuntimeWrapperComChannel::RuntimeWrapperComChannel(BlockBase* block, std::string, std::string,
                                                   std::string)
    : RuntimeWrapperCustomer(block)
{
    throw StdException("The channel link is not available in this build");
}

} // namespace Tollmark::Varnock::Common
