// The message rules of one instrument connection over its transport.
#include "runtime/visa/InstrumentSession.h"

#include "runtime/visa/BinaryBlockReader.h"

#include "toolkit/text/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Tollmark::Varnock::Runtime::Visa
{
namespace
{

using Toolkit::Text::EqualsNoCase;
using Toolkit::Text::Trim;

// An answer of unknown length that has grown past this gets room for all it
// may still hold at once: reserved memory is only address space until the
// bytes arrive, while growing by doubling would hold the old and the new
// copy together (and copy everything read so far) near the cap.
constexpr std::size_t kWholeRoomFrom = 1u << 20;
// What the link puts around an answer it sends on (a status in front, a NUL
// behind) fits into the same room.
constexpr std::size_t kRoomAroundAnswer = 64;

// "*OPT?" answers a comma-separated list, "0" when there is none; some
// instruments quote the entries.
std::vector<std::string> ParseOptions(std::string_view answer)
{
    std::vector<std::string> options;
    while (!answer.empty())
    {
        std::size_t comma = answer.find(',');
        std::string_view item = Trim(answer.substr(0, comma));
        if (item.size() >= 2 && item.front() == '"' && item.back() == '"')
        {
            item = Trim(item.substr(1, item.size() - 2));
        }
        if (!item.empty() && item != "0")
        {
            options.emplace_back(item);
        }
        if (comma == std::string_view::npos)
        {
            break;
        }
        answer.remove_prefix(comma + 1);
    }
    return options;
}

// The SCPI error code at the start of a "SYST:ERR?" answer; false when the
// answer does not start with a number.
bool ErrorCode(std::string_view answer, long& code)
{
    std::string text(Trim(answer));
    char* end = nullptr;
    code = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str();
}

} // namespace

InstrumentSession::InstrumentSession(std::unique_ptr<Transport> transport, TransportKind kind,
                                     std::uint64_t timeoutMs)
    : transport_(std::move(transport)), kind_(kind), timeoutMs_(timeoutMs)
{
}

ViStatus InstrumentSession::Failed(ViStatus status, std::string why)
{
    lastError_ = why.empty() ? transport_->LastError() : std::move(why);
    if (status == kErrorTimeout || status == kErrorIo)
    {
        // Part of an answer, or a late one, may still be on its way.
        needsClear_ = true;
    }
    return status;
}

ViStatus InstrumentSession::Write(std::string_view data, bool binary, std::string_view tail)
{
    Deadline deadline = SessionDeadline();
    if (needsClear_)
    {
        ViStatus s = transport_->Clear(deadline);
        if (s != kSuccess)
        {
            return Failed(s);
        }
        needsClear_ = false;
    }
    // A text always gets its terminator, even when it ends in a line feed:
    // that line feed may be the last data byte of a definite-length block
    // ("MMEM:DATA 'f', #13ab\n"), and an extra empty message is harmless.
    // The text itself is not copied, however large.
    const ViStatus s = transport_->Write(data, binary ? "" : tail, deadline);
    return s == kSuccess ? kSuccess : Failed(s);
}

ViStatus InstrumentSession::ReadAnswer(std::string& out, std::size_t cap, ReadMode mode,
                                       const Deadline& deadline, bool& truncated)
{
    truncated = false;
    bool end = false;
    while (!end)
    {
        if (out.size() >= cap)
        {
            truncated = true;
            ViStatus s = SkipRest(mode, deadline);
            return s;
        }
        if (out.size() >= kWholeRoomFrom && out.capacity() < cap)
            out.reserve(cap + kRoomAroundAnswer);
        std::size_t room = std::min(cap - out.size(), kReadChunk);
        ViStatus s = transport_->Read(out, room, mode, deadline, end);
        if (s != kSuccess)
        {
            return Failed(s);
        }
    }
    return kSuccess;
}

ViStatus InstrumentSession::SkipRest(ReadMode mode, const Deadline& deadline)
{
    bool end = false;
    std::string scratch;
    while (!end)
    {
        scratch.clear();
        ViStatus s = transport_->Read(scratch, kReadChunk, mode, deadline, end);
        if (s != kSuccess)
        {
            return Failed(s);
        }
    }
    return kSuccess;
}

ViStatus InstrumentSession::Read(std::string& reply, int mode)
{
    reply.clear();
    std::size_t cap = mode < 0
                          ? kMaxAnswerBytes
                          : std::min<std::size_t>(static_cast<std::size_t>(mode), kMaxAnswerBytes);
    bool truncated = false;
    ViStatus s = ReadAnswer(reply, cap, ReadMode::Text, SessionDeadline(), truncated);
    if (s != kSuccess)
    {
        return s;
    }
    if (truncated && mode < 0)
    {
        lastError_ = "the answer was longer than " + std::to_string(kMaxAnswerBytes) +
                     " bytes; the rest was dropped";
        return kSuccessMaxCount;
    }
    return kSuccess;
}

ViStatus InstrumentSession::Query(std::string_view command, std::string& reply, int mode)
{
    reply.clear();
    ViStatus s = Write(command, false);
    return s != kSuccess ? s : Read(reply, mode);
}

ViStatus InstrumentSession::ReadBytes(std::string& out, std::size_t count, const Deadline& deadline,
                                      bool& end)
{
    std::size_t target = out.size() + count;
    end = false;
    while (out.size() < target && !end)
    {
        ViStatus s = transport_->Read(out, target - out.size(), ReadMode::Binary, deadline, end);
        if (s != kSuccess)
        {
            return Failed(s);
        }
    }
    return kSuccess;
}

ViStatus InstrumentSession::ReadBinary(std::string& data, int maxBytes)
{
    data.clear();
    std::size_t cap =
        maxBytes > 0 ? std::min<std::size_t>(static_cast<std::size_t>(maxBytes), kMaxAnswerBytes)
                     : kMaxAnswerBytes;
    return BinaryBlockReader(*this, SessionDeadline(), cap).Read(data);
}

namespace
{
// Where the data of the last definite-length block of a command ends (0
// when it has none): quoted strings are skipped, "#<n><length>" takes its
// length in bytes, whatever they are.
std::size_t EndOfBlockData(std::string_view command)
{
    std::size_t end = 0;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i)
    {
        const char c = command[i];
        if (quote != 0)
            quote = c == quote ? 0 : quote;
        else if (c == '\'' || c == '"')
            quote = c;
        else if (c == '#' && i + 1 < command.size() && command[i + 1] >= '1' &&
                 command[i + 1] <= '9')
        {
            const std::size_t digits = static_cast<std::size_t>(command[i + 1] - '0');
            if (i + 2 + digits > command.size())
                break;
            std::size_t length = 0;
            for (std::size_t d = 0; d < digits; ++d)
            {
                const char digit = command[i + 2 + d];
                if (digit < '0' || digit > '9')
                    return end;
                length = length * 10 + static_cast<std::size_t>(digit - '0');
            }
            const std::size_t start = i + 2 + digits;
            end = std::min(command.size(), start + length);
            i = end - 1;
        }
    }
    return end;
}

// Blanks and line feeds around a command go, except those that are bytes
// of a definite-length block at its end (a file whose last byte is a line
// feed).
std::string_view TrimKeepingBlockData(std::string_view command)
{
    const std::string_view trimmed = Trim(command);
    if (trimmed.empty())
        return trimmed;
    const std::size_t first = static_cast<std::size_t>(trimmed.data() - command.data());
    const std::size_t stop = std::max(first + trimmed.size(), EndOfBlockData(command));
    return command.substr(first, stop - first);
}
} // namespace

ViStatus InstrumentSession::WriteAndWaitTillDone(std::string_view command, int timeoutMs,
                                                 bool waitForever)
{
    const std::string_view kept = TrimKeepingBlockData(command);
    // A ';' that is the last byte of a block is data, not a separator.
    const bool endsInBlock = !kept.empty() && EndOfBlockData(kept) == kept.size();
    const std::string_view query =
        kept.empty() || (kept.back() == ';' && !endsInBlock) ? "*OPC?\n" : ";*OPC?\n";
    ViStatus s = Write(kept, false, query);
    if (s != kSuccess)
    {
        return s;
    }
    Deadline deadline = waitForever     ? Deadline::Never()
                        : timeoutMs > 0 ? Deadline::AfterMs(static_cast<std::uint64_t>(timeoutMs))
                                        : SessionDeadline();
    std::string answer;
    bool truncated = false;
    s = ReadAnswer(answer, 1024, ReadMode::Text, deadline, truncated);
    if (s != kSuccess)
    {
        return s;
    }
    // A query before "*OPC?" answers first, ';' between the answers.
    std::string_view last = Trim(answer);
    std::size_t semicolon = last.rfind(';');
    if (semicolon != std::string_view::npos)
    {
        last = Trim(last.substr(semicolon + 1));
    }
    if (last == "1" || last == "+1")
    {
        return kSuccess;
    }
    return Failed(kErrorIo, "unexpected answer to *OPC?: '" + std::string(Trim(answer)) + "'");
}

ViStatus InstrumentSession::CheckOption(std::string_view option, bool& present)
{
    present = false;
    if (!optionsKnown_)
    {
        std::string answer;
        ViStatus s = Query("*OPT?", answer, -1);
        if (s < 0)
        {
            return s;
        }
        options_ = ParseOptions(answer);
        optionsKnown_ = true;
    }
    std::string_view wanted = Trim(option);
    present = std::any_of(options_.begin(), options_.end(),
                          [&](const std::string& o) { return EqualsNoCase(o, wanted); });
    return kSuccess;
}

ViStatus InstrumentSession::SaveErrorQueue(int& saved)
{
    for (int i = 0; i < kMaxSavedErrors; ++i)
    {
        std::string answer;
        ViStatus s = Query("SYST:ERR?", answer, -1);
        if (s < 0)
        {
            saved = static_cast<int>(savedErrors_.size());
            return s;
        }
        long code = 0;
        if (ErrorCode(answer, code) && code == 0)
        {
            saved = static_cast<int>(savedErrors_.size());
            return kSuccess;
        }
        std::string_view entry = Trim(answer);
        savedErrors_.emplace_back(entry.empty() ? std::string_view("(empty answer)") : entry);
    }
    saved = static_cast<int>(savedErrors_.size());
    lastError_ = "the error queue still had entries after " + std::to_string(kMaxSavedErrors) +
                 " reads of SYST:ERR?";
    return kSuccess;
}

std::string InstrumentSession::TakeSavedErrors(int mode)
{
    std::size_t cap = mode < 0 ? std::string::npos : static_cast<std::size_t>(mode);
    std::string text;
    std::size_t taken = 0;
    for (const std::string& entry : savedErrors_)
    {
        std::size_t needed = entry.size() + (text.empty() ? 0 : 1);
        if (text.size() + needed > cap)
        {
            if (taken == 0)
            {
                // An entry longer than the whole limit is handed out cut.
                text = entry.substr(0, cap);
                taken = 1;
            }
            break;
        }
        if (!text.empty())
        {
            text += '\n';
        }
        text += entry;
        ++taken;
    }
    savedErrors_.erase(savedErrors_.begin(), savedErrors_.begin() + static_cast<long>(taken));
    return text;
}

ViStatus InstrumentSession::SetAttribute(std::uint32_t attribute, std::uint64_t value)
{
    switch (attribute)
    {
    case kAttrTimeoutValue:
        timeoutMs_ = value;
        return kSuccess;
    case kAttrTermChar:
        return value == '\n' ? kSuccess : kErrorAttributeStateNotSupported;
    case kAttrTermCharEnabled:
        return (value != 0) == (kind_ == TransportKind::RawSocket)
                   ? kSuccess
                   : kErrorAttributeStateNotSupported;
    default:
        return kErrorAttributeNotSupported;
    }
}

ViStatus InstrumentSession::GetAttribute(std::uint32_t attribute, std::uint64_t& value) const
{
    switch (attribute)
    {
    case kAttrTimeoutValue:
        value = timeoutMs_;
        return kSuccess;
    case kAttrTermChar:
        value = '\n';
        return kSuccess;
    case kAttrTermCharEnabled:
        value = kind_ == TransportKind::RawSocket ? 1 : 0;
        return kSuccess;
    default:
        return kErrorAttributeNotSupported;
    }
}

ViStatus InstrumentSession::BufferSize(std::size_t& size)
{
    for (;;)
    {
        bool end = false;
        ViStatus s = transport_->Read(unreadBuffer_, kReadChunk, ReadMode::Binary,
                                      Deadline::AfterMs(0), end);
        if (s == kErrorTimeout)
        {
            break; // nothing more has arrived
        }
        if (s != kSuccess)
        {
            size = unreadBuffer_.size();
            return Failed(s);
        }
        if (unreadBuffer_.size() >= kMaxAnswerBytes)
        {
            break;
        }
    }
    size = unreadBuffer_.size();
    return kSuccess;
}

std::string InstrumentSession::TakeBuffer(std::size_t size)
{
    std::string text = unreadBuffer_.substr(0, size);
    unreadBuffer_.erase(0, text.size());
    return text;
}

ViStatus InstrumentSession::ReadStatusByte(std::uint8_t& statusByte)
{
    ViStatus s = transport_->ReadStatusByte(statusByte, SessionDeadline());
    return s == kSuccess ? kSuccess : Failed(s);
}

} // namespace Tollmark::Varnock::Runtime::Visa
