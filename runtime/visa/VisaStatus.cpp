// The texts of the VISA status codes.
#include "runtime/visa/VisaStatus.h"

#include <cstdio>

namespace Tollmark::Varnock::Runtime::Visa
{

const StatusInfo* FindStatus(ViStatus status)
{
    for (const StatusInfo& row : kStatusTable)
    {
        if (row.value == status)
        {
            return &row;
        }
    }
    return nullptr;
}

std::string StatusText(ViStatus status)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
    const StatusInfo* row = FindStatus(status);
    if (row == nullptr)
    {
        return hex;
    }
    return std::string(row->name) + " (" + hex + ")";
}

} // namespace Tollmark::Varnock::Runtime::Visa
