// The blocks' console and execution log, their results and path losses (LogService.h).

#include "runtime/services/LogService.h"

#include "runtime/EmulationTexts.h"

#include <algorithm>
#include <cstdio>

namespace Tollmark::Varnock::Runtime
{

LogService::LogService(Console& console, ResultsStore& results, BlockStates& blocks,
                       PathLossTable paths)
    : console_(console), results_(results), blocks_(blocks), paths_(std::move(paths))
{
}

void LogService::SendLogExecution(const std::string& block, const std::string& text)
{
    results_.AppendExecution("[" + block + "] " + text);
}

void LogService::SendLogConsole(const std::string& block, int level, const std::string& text)
{
    const bool emulated = blocks_.Emulation(block);
    constexpr int kError = 1;
    constexpr int kWarning = 2;
    constexpr int kInformation = 3;
    if (emulated && (level == kError || level == kWarning) && ExpectedInEmulation(text))
    {
        console_.BlockMessage(block, kInformation, "expected in emulation: " + text);
        return;
    }
    if (level == kError)
        blocks_.NoteError(block, text);
    console_.BlockMessage(block, level, text);
}

void LogService::LogResult(const std::string& block, unsigned int kind, const std::string& tag,
                           const std::string& header, const std::string& unit,
                           const std::string& value)
{
    ResultRecord record;
    record.context = blocks_.ContextOf(block);
    record.resultTag = tag;
    record.kind = kind == 0 ? "timing" : kind == 1 ? "result" : std::to_string(kind);
    record.name = header;
    record.unit = unit;
    record.value = value;
    results_.AddResult(record);
    console_.Message(Console::Level::Info, block,
                     record.kind + " " + header + " = " + value + (unit.empty() ? "" : " " + unit));
}

void LogService::SendSyncLogResult(const std::string& block, unsigned int kind,
                                   const std::string& tag, const std::string& header,
                                   const std::string& unit, const std::string& value)
{
    LogResult(block, kind, tag, header, unit, value);
}

void LogService::SendSyncLogResultDouble(const std::string& block, unsigned int kind,
                                         const std::string& tag, const std::string& header,
                                         const std::string& unit, unsigned int decimalPlaces,
                                         double value)
{
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(std::min(decimalPlaces, 30u)), value);
    LogResult(block, kind, tag, header, unit, text);
}

void LogService::SendSyncLogResultInt(const std::string& block, unsigned int kind,
                                      const std::string& tag, const std::string& header,
                                      const std::string& unit, int value)
{
    LogResult(block, kind, tag, header, unit, std::to_string(value));
}

void LogService::SendSyncLogResultByte(const std::string& block, unsigned int kind,
                                       const std::string& tag, const std::string& header,
                                       const std::string& unit, std::uint8_t value)
{
    LogResult(block, kind, tag, header, unit, std::to_string(value));
}

double LogService::SendSyncGetPathLoss(const std::string&, const std::string& path,
                                       double frequency, double)
{
    return paths_.Transmission(path, frequency);
}

} // namespace Tollmark::Varnock::Runtime
