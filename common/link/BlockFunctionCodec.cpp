// The block-function channel's requests and answers as bytes: Execute, CheckBlock,
// Catch and Stop framed and read in one place for the runtime and the block.

#include "common/link/BlockFunctionCodec.h"

#include "common/link/RuntimeCallCodec.h"

#include <algorithm>
#include <cstring>

namespace Tollmark::Varnock::Common::Link
{

std::uint32_t ParseCommand(Bytes message)
{
    ByteReader in(message);
    return in.U32("command");
}

ExecuteRequest ParseExecuteRequest(Bytes message)
{
    ByteReader in(message);
    in.U32("command");
    ExecuteRequest request;
    request.blockName = in.Text("blockName");
    request.spareText = in.Text("spareText");
    request.functionId = in.Text("functionId");
    request.resultTag = in.Text("resultTag");
    request.record = TakeRecord(in, "parameter record");
    request.token = in.Take(kTokenSize, "reply token");
    request.replyRoute = in.Text("replyRoute");
    return request;
}

std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& request)
{
    if (request.token.size() != kTokenSize)
        throw std::logic_error("a reply token has 8 bytes");
    if (request.record.size() < kRecordHeaderSize ||
        ReadRecordSize(request.record.data()) != static_cast<std::int32_t>(request.record.size()))
        throw std::logic_error("the parameter record's size field disagrees with its length");
    std::string_view texts[] = {request.blockName, request.spareText, request.functionId,
                                request.resultTag};
    std::size_t size =
        4 + request.record.size() + kTokenSize + CText(request.replyRoute).size() + 1;
    for (std::string_view text : texts)
        size += CText(text).size() + 1;
    ByteWriter out(size);
    out.U32(static_cast<std::uint32_t>(BlockCommand::ExecuteFunction));
    for (std::string_view text : texts)
        out.Text(text);
    out.Put(request.record);
    out.Put(request.token);
    out.Text(request.replyRoute);
    return out.Finish();
}

std::vector<std::uint8_t> EncodeCommand(BlockCommand command)
{
    ByteWriter out(4);
    out.U32(static_cast<std::uint32_t>(command));
    return out.Finish();
}

std::vector<std::uint8_t> EncodeBlockFailure(std::string_view text)
{
    return EncodeFailureAnswer(text);
}

std::vector<std::uint8_t> EncodeCheckAnswer(Bytes checkRecord)
{
    ByteWriter out(1 + checkRecord.size());
    out.U8(kCheckAnswerLead);
    out.Put(checkRecord);
    return out.Finish();
}

namespace
{

bool IsRecordOfSize(Bytes bytes, std::size_t size)
{
    return bytes.size() == size && ReadRecordSize(bytes.data()) == static_cast<std::int32_t>(size);
}

BlockAnswer Failure(Bytes answer, BlockCommand command)
{
    if (answer.empty() || answer[0] != 0x00)
        throw WireError(
            "answer to block command " + std::to_string(static_cast<std::uint32_t>(command)) +
            " is neither its answer nor a failure (" + std::to_string(answer.size()) + " bytes)");
    BlockAnswer result;
    result.error = std::string(CText(AsText(answer.subspan(1))));
    return result;
}

} // namespace

BlockAnswer DecodeBlockAnswer(BlockCommand command, Bytes answer)
{
    BlockAnswer result;
    switch (command)
    {
    case BlockCommand::ExecuteFunction:
        if (std::ranges::equal(answer, kExecuteAnswer))
        {
            result.ok = true;
            return result;
        }
        break;
    case BlockCommand::CheckBlock:
        if (answer.size() == 1 + kCheckRecordSize && answer[0] == kCheckAnswerLead &&
            IsRecordOfSize(answer.subspan(1), kCheckRecordSize))
        {
            result.ok = true;
            result.record = answer.subspan(1);
            return result;
        }
        break;
    case BlockCommand::Catch:
        // The record comes without a leading byte, so its first byte may be 0.
        if (IsRecordOfSize(answer, kCatchRecordSize))
        {
            result.ok = true;
            result.record = answer;
            return result;
        }
        break;
    case BlockCommand::Stop:
        if (std::ranges::equal(answer, kStopAnswer))
        {
            result.ok = true;
            return result;
        }
        break;
    }
    return Failure(answer, command);
}

CheckOutcome ReadCheckRecord(Bytes checkRecord)
{
    if (checkRecord.size() < kCheckRecordSize)
        throw WireError("check record shorter than 281 bytes");
    CheckOutcome outcome;
    outcome.context = ReadRecordContext(checkRecord.data());
    outcome.passed = checkRecord[kRecordHeaderSize] != 0;
    std::string_view field =
        AsText(checkRecord.subspan(kRecordHeaderSize + 1, kCheckMessageCapacity));
    outcome.message = std::string(CText(field));
    return outcome;
}

} // namespace Tollmark::Varnock::Common::Link
