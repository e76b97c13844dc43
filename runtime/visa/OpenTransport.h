// The transport a resource address names.
#pragma once

#include "runtime/visa/AbortSignal.h"
#include "runtime/visa/ResourceString.h"
#include "runtime/visa/Transport.h"

#include <memory>

namespace Tollmark::Varnock::Runtime::Visa
{

// Connects the transport the address names; on failure answers nullptr with
// the status and the reason.
std::unique_ptr<Transport> OpenTransport(const ResourceAddress& address, const Deadline& deadline,
                                         const AbortSignal& abort, ViStatus& status,
                                         std::string& error);

} // namespace Tollmark::Varnock::Runtime::Visa
