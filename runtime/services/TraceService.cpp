// The traces of the blocks (TraceService.h).

#include "runtime/services/TraceService.h"

namespace Tollmark::Varnock::Runtime
{

TraceService::TraceService(Console& console, ResultsStore& results, BlockStates& blocks)
    : console_(console), results_(results), blocks_(blocks)
{
}

int TraceService::CreateTrace(const std::string& name)
{
    return static_cast<int>(traces_.Create(name));
}
void TraceService::DeleteTrace(int trace)
{
    traces_.Delete(static_cast<std::uint32_t>(trace));
}
void TraceService::SetTraceUnitLine(int trace, const std::string& line)
{
    traces_.SetUnitLine(static_cast<std::uint32_t>(trace), line);
}
void TraceService::SetTraceHeaderLine(int trace, const std::string& line)
{
    traces_.SetHeaderLine(static_cast<std::uint32_t>(trace), line);
}
void TraceService::AddTraceCommentLine(int trace, const std::string& line)
{
    traces_.AddCommentLine(static_cast<std::uint32_t>(trace), line);
}
void TraceService::AddTraceColumnFromStringUnit(int trace, const std::string& values,
                                                char separator, const std::string& name,
                                                const std::string& unit, int)
{
    traces_.AddColumn(static_cast<std::uint32_t>(trace), values, separator, name, unit);
}

void TraceService::SendAsyncLogTrace(const std::string& block, const std::string&, int trace,
                                     std::uint8_t, const std::string&)
{
    const auto id = static_cast<std::uint32_t>(trace);
    const auto file =
        results_.AddTrace(traces_.Name(id), traces_.Csv(id), blocks_.ContextOf(block));
    traces_.MarkLogged(id, block);
    console_.Message(Console::Level::Info, block, "trace written to " + file.string());
}

} // namespace Tollmark::Varnock::Runtime
