// The Touchstone readers of the blocks (SnpService.h).

#include "runtime/services/SnpService.h"

#include <cmath>

namespace Tollmark::Varnock::Runtime
{

int SnpService::SnpCreateReader()
{
    return static_cast<int>(readers_.Create());
}
void SnpService::SnpDeleteSnpReader(int reader)
{
    readers_.Delete(static_cast<std::uint32_t>(reader));
}
int SnpService::SnpReadFile(int reader, const std::string& path)
{
    std::string error;
    const int result = readers_.ReadFile(static_cast<std::uint32_t>(reader), path, error);
    if (result != 0)
        console_.Message(Console::Level::Error, "runtime", "SnpReadFile: " + error);
    return result;
}
double SnpService::SnpGetAbsValue(int reader, const std::string& parameter, double frequency,
                                  int portOut, int portIn)
{
    return std::abs(
        readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency, portOut, portIn));
}
double SnpService::SnpGetPhase(int reader, const std::string& parameter, double frequency,
                               int portOut, int portIn)
{
    return std::arg(readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency,
                                   portOut, portIn)) *
           180.0 / M_PI;
}
Link::ComplexValue SnpService::SnpGetComplexValue(int reader, const std::string& parameter,
                                                  double frequency, int portOut, int portIn)
{
    const auto v =
        readers_.Value(static_cast<std::uint32_t>(reader), parameter, frequency, portOut, portIn);
    return {v.real(), v.imag()};
}

} // namespace Tollmark::Varnock::Runtime
