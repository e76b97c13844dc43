#pragma once

#include "common/Export.h"

namespace Tollmark::Varnock::Common
{

// Touchstone readers kept by the runtime.
class VARNOCK_EXPORT ISnp
{
public:
    virtual ~ISnp() = default;

    virtual int SnpCreateReader() = 0;
    virtual void SnpDeleteSnpReader(int reader) = 0;
    virtual double SnpGetAbsValue(int reader, const char* parameter, double frequency, int portOut,
                                  int portIn) = 0;
    virtual void SnpGetComplexValue(int reader, const char* parameter, double frequency,
                                    int portOut, int portIn, double& real, double& imaginary) = 0;
    virtual double SnpGetPhase(int reader, const char* parameter, double frequency, int portOut,
                               int portIn) = 0;
    virtual int SnpReadFile(int reader, const char* path) = 0;
};

} // namespace Tollmark::Varnock::Common
