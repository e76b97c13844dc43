// The transport a resource address names, and a session over it.
#pragma once

#include "runtime/visa/AbortSignal.h"
#include "runtime/visa/ResourceString.h"
#include "runtime/visa/Transport.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tollmark::Varnock::Runtime::Visa
{

class InstrumentSession;

// Connects the transport the address names; on failure answers nullptr with
// the status and the reason.
std::unique_ptr<Transport> OpenTransport(const ResourceAddress& address, const Deadline& deadline,
                                         const AbortSignal& abort, ViStatus& status,
                                         std::string& error);

// A session over that transport, `timeoutMs` bounding the opening and
// becoming the session's time-out; on failure nullptr with the status and
// the reason.
std::unique_ptr<InstrumentSession> OpenSession(const ResourceAddress& address,
                                               std::uint64_t timeoutMs, const AbortSignal& abort,
                                               ViStatus& status, std::string& error);

} // namespace Tollmark::Varnock::Runtime::Visa
