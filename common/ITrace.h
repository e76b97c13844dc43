#pragma once

#include "common/Export.h"

#include <string>
#include <vector>

namespace Tollmark::Varnock::Common
{

// Result traces kept by the runtime. Shared by the block and the runtime wrapper.
class VARNOCK_EXPORT ITrace
{
public:
    virtual ~ITrace() = default;

    virtual int CreateTrace(const std::string& name) = 0;
    virtual void DeleteTrace(int traceId) = 0;
    virtual void SetTraceUnitLine(int traceId, const std::string& line) = 0;
    virtual void SetTraceHeaderLine(int traceId, const std::string& line) = 0;
    virtual void AddTraceCommentLine(int traceId, const std::string& line) = 0;
    virtual void AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                          const std::string& name, const std::string& unit,
                                          int column) = 0;
    virtual void AddTraceColumnFromVector(int traceId, const std::vector<std::string>& values,
                                          const std::string& name) = 0;
    virtual void AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                          const std::string& name, const std::string& unit) = 0;
    virtual void AddTraceColumnFromString(int traceId, const std::string& values, char separator,
                                          const std::string& name) = 0;
    virtual void AddTraceColumnFromStringUnit(int traceId, const char* values, char separator,
                                              const char* name, const char* unit, int column) = 0;
    virtual void SendAsyncLogTrace(int traceId, unsigned char kind, std::string text) = 0;
};

} // namespace Tollmark::Varnock::Common
