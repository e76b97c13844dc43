// Opening the raw-socket or HiSLIP transport of a resource address.
#include "runtime/visa/OpenTransport.h"

#include "runtime/visa/HislipTransport.h"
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

} // namespace Tollmark::Varnock::Runtime::Visa
