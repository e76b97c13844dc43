// Opening the raw-socket or HiSLIP transport of a resource address, and a
// session over it.
#include "runtime/visa/OpenTransport.h"

#include "runtime/visa/HislipTransport.h"
#include "runtime/visa/InstrumentSession.h"
#include "runtime/visa/RawSocketTransport.h"

namespace Tollmark::Varnock::Runtime::Visa
{

std::unique_ptr<Transport> OpenTransport(const ResourceAddress& address, const Deadline& deadline,
                                         const AbortSignal& abort, ViStatus& status,
                                         std::string& error)
{
    switch (address.kind)
    {
    case TransportKind::RawSocket:
        return RawSocketTransport::Open(address.host, address.port, deadline, abort, status, error);
    case TransportKind::Hislip:
        return HislipTransport::Open(address.host, address.port, address.subAddress, deadline,
                                     abort, status, error);
    }
    status = kErrorResourceNotFound;
    error = "unknown transport";
    return nullptr;
}

std::unique_ptr<InstrumentSession> OpenSession(const ResourceAddress& address,
                                               std::uint64_t timeoutMs, const AbortSignal& abort,
                                               ViStatus& status, std::string& error)
{
    std::unique_ptr<Transport> transport =
        OpenTransport(address, Deadline::AfterMs(timeoutMs), abort, status, error);
    if (!transport)
    {
        return nullptr;
    }
    auto session =
        std::make_unique<InstrumentSession>(std::move(transport), address.kind, timeoutMs);
    status = kSuccess;
    return session;
}

} // namespace Tollmark::Varnock::Runtime::Visa
