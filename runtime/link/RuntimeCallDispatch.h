#pragma once
// From a decoded runtime-call request to the handler method of its call and
// back to the encoded answer.

#include "common/link/RecordHeader.h"
#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/RuntimeCallHandler.h"

#include <cstdint>
#include <vector>

namespace Varnock::Runtime::Link
{

// Calls the handler for the request and encodes the success answer of the
// call's kind. For SnpGetComplexValue it is the second answer (the two
// values); the first, status only, goes before it. Exceptions of the handler
// leave this function. StopThreadRunner is not dispatched (BlockLink serves it).
std::vector<std::uint8_t>
DispatchRuntimeCall(RuntimeCallHandler& handler,
                    const Tollmark::Varnock::Common::Link::DecodedRequest& request);

} // namespace Varnock::Runtime::Link
