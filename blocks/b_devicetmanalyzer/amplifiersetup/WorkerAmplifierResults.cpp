// The amplifier measurement's results: AM/AM and AM/PM traces, compression
// points and ACLR values.
#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/amplifiersetup/AmplifierSetupCommands.h"
#include "blocks/b_devicetmanalyzer/text/NumberText.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace TM_B_DeviceTMAnalyzer
{

using namespace AmplifierSetup;

namespace
{
constexpr unsigned int kMeasuredValue = 1;
constexpr unsigned int kDecimals = 4;
constexpr unsigned char kTraceToResults = 1;

// Consecutive little-endian IEEE-754 single floats as "%f," texts; a
// remainder of fewer than four bytes is no value.
std::string FloatColumn(const char* data, int length)
{
    // Each value keeps its trailing comma, and null or empty data gives an empty column.
    std::string column;
    if (data == nullptr || length <= 0)
        return column;
    // Read as unsigned bytes so that values from 0x80 up are not sign-extended when they are
    // combined.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Large enough for any float: the longest "%f," text has a sign, 39 digits, the point, 6
    // decimals and the comma, 48 characters in all.
    char value[64];
    for (int at = 0; at + 4 <= length; at += 4)
    {
        // The shifts fix the byte order whatever the host uses: bytes 00 00 80 3F give 0x3F800000,
        // which is 1.0 and becomes "1.000000,".
        const std::uint32_t bits = static_cast<std::uint32_t>(bytes[at]) |
                                   static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 3]) << 24;
        const int written = std::snprintf(value, sizeof value, "%f,",
                                          static_cast<double>(std::bit_cast<float>(bits)));
        column.append(value, static_cast<std::size_t>(written));
    }
    return column;
}

// Splits at every comma, empty parts kept.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    // There is always at least one part: an empty text gives one empty part, and "a,,b" gives "a",
    // "" and "b".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the count is huge, and substr cuts it at the end of the text,
        // which yields the last part.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}
} // namespace

void B_DeviceTMAnalyzerWorker::SaveTrace(bool amAm, bool amPm)
{
    if (!amAm && !amPm)
        return;
    const char* name = amAm ? (amPm ? "AM_xM" : "AM_AM") : "AM_PM";
    // Query text to column name, read in the byte order of the query texts.
    std::map<std::string, std::string> columns;
    // One input column serves the whole trace: with both kinds requested, only the AM/AM input is
    // read and the phase stands beside it.
    if (amAm)
        columns[kAmAmInput] = "Pin [dBm]";
    else
        columns[kAmPmInput] = "Pin |[dBm]|";
    const int trace = block->CreateTrace(name);
    std::string identity;
    // VISA errors are negative, so OR-ing the results keeps the status negative once one step has
    // failed.
    status |= block->VisaStdQuery(Commands::kIdentity, identity, Commands::kReplyLimit,
                                  Commands::kDefaultReply);
    block->AddTraceCommentLine(trace, identity);
    // Sent after the identity query, whose answer is text; from here on the trace values arrive as
    // 32-bit floats.
    status |= block->VisaStdWrite(kBinaryFormat);
    try
    {
        std::string unitLine = "Pin|dBm|s";
        if (amAm)
        {
            columns[kAmAmOutput] = "Pout [dBm]";
            unitLine += "; Pout|dBm|s";
        }
        if (amPm)
        {
            columns[kAmPmPhase] = "Phase [deg]";
            unitLine += "; Phase|deg|s";
        }
        // The map's sorting must match the order of unitLine: ':' sorts before '?', so "TRAC4:X?"
        // comes before "TRAC4?" and then "TRAC6?", giving Pin, Pout, Phase. A changed query text
        // can reorder the columns.
        for (const auto& [query, column] : columns)
        {
            status |= block->VisaStdWrite(query);
            char* data = nullptr;
            int length = 0;
            status |= block->VisaStdReadBinary(&length, data, nullptr, 0);
            const std::string values = FloatColumn(data, length);
            // The buffer handed back by the read belongs to this loop and is released once its
            // values are text; deleting null does nothing.
            delete[] data;
            block->AddTraceColumnFromString(trace, values, ',', column);
        }
        block->SetTraceUnitLine(trace, unitLine);
        block->SendAsyncLogTrace(trace, kTraceToResults, "");
    }
    catch (...)
    {
        // The analyzer must not stay in the binary format, whatever failed.
        block->VisaStdWrite(kAsciiFormat);
        throw;
    }
    // Later queries parse their answers as text, so the normal path switches back too, and here
    // the result counts towards the status.
    status |= block->VisaStdWrite(kAsciiFormat);
}

int B_DeviceTMAnalyzerWorker::ReadCompressionPoints(bool writeToResults)
{
    int found = 0;
    std::string reply;
    SCPIQuery(reply, kGainQuery);
    // Without a gain no output power can be worked out, so the points are not even queried and the
    // count stays 0; the ACLR part below still runs.
    if (reply != kNoValue)
    {
        const double gain = TextToDouble(reply);
        for (const CompressionPoint& point : kCompressionPoints)
        {
            SCPIQuery(reply, point.query);
            if (reply == kNoValue)
                continue;
            const double input = TextToDouble(reply);
            // Counted before the writeToResults check, so the answer is the same whether or not
            // the points are logged.
            ++found;
            if (!writeToResults)
                continue;
            block->SendAsyncLogResultDouble(kMeasuredValue, point.inputName, "dBm", kDecimals,
                                            input);
            // Output power is input plus gain less the compression: 10 dBm in with 30 dB gain
            // gives 39 dBm at the 1 dB point.
            block->SendAsyncLogResultDouble(kMeasuredValue, point.outputName, "dBm", kDecimals,
                                            input + gain - point.compressionDb);
        }
    }
    std::string acp;
    block->VisaStdQuery(kAcpQuery, acp, Commands::kReplyLimit, Commands::kDefaultReply);
    const std::vector<std::string> parts = SplitAtCommas(acp);
    // The positions in kAcpValues hold only for a seven-part answer; any other length logs no ACLR
    // value, which also keeps the indexing below in range.
    if (parts.size() != kAcpParts)
        return found;
    // Logged whatever writeToResults says, as that flag governs only the compression points.
    for (const AcpValue& value : kAcpValues)
        block->SendAsyncLogResultDouble(kMeasuredValue, value.name, "dBc", kDecimals,
                                        TextToDouble(parts[value.part]));
    return found;
}

} // namespace TM_B_DeviceTMAnalyzer
