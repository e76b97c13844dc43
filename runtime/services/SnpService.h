#pragma once
// The Touchstone readers blocks open: S-parameters read from a file, as
// magnitude, phase in degrees or complex value.
#include "runtime/Console.h"
#include "runtime/services/ServiceMethods.h"
#include "runtime/services/SnpReaders.h"

namespace Tollmark::Varnock::Runtime
{

class SnpService
{
public:
    explicit SnpService(Console& console) : console_(console) {}

    VARNOCK_SNP_CALL_ROWS(VARNOCK_SERVICE_METHOD)

private:
    Console& console_;
    SnpReaders readers_;
};

} // namespace Tollmark::Varnock::Runtime
