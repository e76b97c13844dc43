#pragma once

#include "common/Export.h"
#include "common/RuntimeWrapperCustomer.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// Placeholder until the channel link is part of the build: construction fails.
class VARNOCK_EXPORT RuntimeWrapperComChannel : public RuntimeWrapperCustomer
{
public:
    RuntimeWrapperComChannel(BlockBase* block, std::string blockTypeName,
                             std::string blockChannelName, std::string runtimeChannelName);
};

} // namespace Tollmark::Varnock::Common
