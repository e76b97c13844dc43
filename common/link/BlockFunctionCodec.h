#pragma once
// Requests that the runtime sends on the block-function channel and the
// block's answers to them. Pure functions over byte buffers; parsed texts,
// records and tokens are views into the message.

#include "common/link/RecordHeader.h"
#include "common/link/WireBuffer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Common::Link
{

enum class BlockCommand : std::uint32_t
{
    ExecuteFunction = 0,
    CheckBlock = 1,
    Catch = 2,
    Stop = 3,
};

inline constexpr std::size_t kCheckRecordSize = 281; // 25 + flag + 255-byte message
inline constexpr std::size_t kCatchRecordSize = 26;  // 25 + one byte without meaning
inline constexpr std::size_t kCheckMessageCapacity = 255;
inline constexpr std::array<std::uint8_t, 3> kExecuteAnswer{0x01, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 2> kStopAnswer{0x00, 0x00};
inline constexpr std::uint8_t kCheckAnswerLead = 0x01;

struct ExecuteRequest
{
    std::string_view blockName;
    std::string_view spareText;
    std::string_view functionId;
    std::string_view resultTag;
    Bytes record; // the whole parameter record, header included
    Bytes token;  // 8 bytes
    std::string_view replyRoute;
};

// The command of any request; WireError when it holds fewer than 4 bytes.
std::uint32_t ParseCommand(Bytes message);
// A command-0 request. WireError, its text naming the field, when the message
// ends inside a field (a text without its NUL, a record header cut short, a
// size field below 25 or past the end, a missing token or reply route).
// Bytes after the reply route are ignored.
ExecuteRequest ParseExecuteRequest(Bytes message);

std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& request);
std::vector<std::uint8_t> EncodeCommand(BlockCommand command);

// 0x00, the text up to its first NUL, one NUL (the same form as a failed
// runtime call).
std::vector<std::uint8_t> EncodeBlockFailure(std::string_view text);
// 0x01 and the 281-byte check record.
std::vector<std::uint8_t> EncodeCheckAnswer(Bytes checkRecord);

// What the runtime reads back. For CheckBlock and Catch, record is the
// record answered; for a failure, error is the block's text.
struct BlockAnswer
{
    bool ok = false;
    std::string error;
    Bytes record;
};

// Throws WireError for an answer that fits neither the command's answer nor
// the failure form.
BlockAnswer DecodeBlockAnswer(BlockCommand command, Bytes answer);

struct CheckOutcome
{
    bool passed = false;
    std::string message;
    RecordContext context;
};

// Reads the flag and the message (bounded to its 255-byte field) of a check record.
CheckOutcome ReadCheckRecord(Bytes checkRecord);

} // namespace Tollmark::Varnock::Common::Link
