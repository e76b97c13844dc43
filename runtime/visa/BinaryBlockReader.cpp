// Reading an answer that may be a binary block, through the session's reads.
#include "runtime/visa/BinaryBlockReader.h"

#include "runtime/visa/InstrumentSession.h"

#include <algorithm>
#include <cctype>

namespace Tollmark::Varnock::Runtime::Visa
{
namespace
{

// Block data that is kept is asked for in larger pieces, which the transport
// receives straight into the caller's string.
constexpr std::size_t kBlockChunk = 256 * 1024;

} // namespace

BinaryBlockReader::BinaryBlockReader(InstrumentSession& session, const Deadline& deadline,
                                     std::size_t cap)
    : session_(session), deadline_(deadline), cap_(cap)
{
}

ViStatus BinaryBlockReader::Read(std::string& data)
{
    bool end = false;
    std::string head;
    ViStatus s = session_.ReadBytes(head, 1, deadline_, end);
    if (s != kSuccess)
    {
        return s;
    }
    if (head != "#")
    {
        // Not a block: the answer as it is.
        data = head.substr(0, cap_);
        bool truncated = false;
        return end ? kSuccess
                   : session_.ReadAnswer(data, cap_, ReadMode::Text, deadline_, truncated);
    }
    if (end || (s = session_.ReadBytes(head, 1, deadline_, end)) != kSuccess)
    {
        return end ? session_.Failed(kErrorIo, "the binary block ends inside its header") : s;
    }
    char digit = head[1];
    if (!std::isdigit(static_cast<unsigned char>(digit)))
    {
        if (!end)
        {
            session_.SkipRest(ReadMode::Text, deadline_);
        }
        return session_.Failed(kErrorIo,
                               std::string("malformed binary block header: '#") + digit + "'");
    }
    if (digit == '0')
    {
        return ReadIndefinite(data, end);
    }
    std::uint64_t length = 0;
    s = ReadLength(static_cast<std::size_t>(digit - '0'), end, length);
    return s != kSuccess ? s : ReadData(data, length, end);
}

ViStatus BinaryBlockReader::ReadIndefinite(std::string& data, bool end)
{
    // Everything up to the end of the message.
    bool truncated = false;
    ViStatus s =
        end ? kSuccess : session_.ReadAnswer(data, cap_, ReadMode::Text, deadline_, truncated);
    if (s == kSuccess && !truncated && !data.empty() && data.back() == '\n')
    {
        data.pop_back();
    }
    return s;
}

ViStatus BinaryBlockReader::ReadLength(std::size_t digits, bool& end, std::uint64_t& length)
{
    std::string lengthText;
    ViStatus s = kSuccess;
    if (end || (s = session_.ReadBytes(lengthText, digits, deadline_, end)) != kSuccess)
    {
        return end ? session_.Failed(kErrorIo, "the binary block ends inside its header") : s;
    }
    length = 0;
    for (char c : lengthText)
    {
        if (!std::isdigit(static_cast<unsigned char>(c)))
        {
            if (!end)
            {
                session_.SkipRest(ReadMode::Text, deadline_);
            }
            return session_.Failed(kErrorIo, "malformed binary block length '" + lengthText + "'");
        }
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length > 0 && end)
    {
        return session_.Failed(kErrorIo, "the binary block ends before its " +
                                             std::to_string(length) + " data bytes");
    }
    return kSuccess;
}

ViStatus BinaryBlockReader::ReadData(std::string& data, std::uint64_t length, bool& end)
{
    // The bytes beyond the cap are read in chunks and dropped, so a length
    // that lies costs no memory.
    std::uint64_t remaining = length;
    std::string scratch;
    // Room for the kept part at once, not grown by doubling: reserved memory
    // is not touched until bytes arrive, so a lying length costs nothing.
    if (data.size() < cap_)
        data.reserve(data.size() +
                     static_cast<std::size_t>(std::min<std::uint64_t>(length, cap_ - data.size())));
    while (remaining > 0)
    {
        std::string& target = data.size() < cap_ ? data : scratch;
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(
            remaining, &target == &data ? kBlockChunk : InstrumentSession::kReadChunk));
        if (&target == &data)
        {
            chunk = std::min(chunk, cap_ - data.size());
        }
        else
        {
            scratch.clear();
        }
        std::size_t before = target.size();
        ViStatus s = session_.ReadBytes(target, chunk, deadline_, end);
        if (s != kSuccess)
        {
            return s;
        }
        remaining -= target.size() - before;
        if (end && remaining > 0)
        {
            return session_.Failed(kErrorIo, "the binary block ends " + std::to_string(remaining) +
                                                 " bytes before the length its header gives");
        }
    }
    // The line feed (and anything else) after the block.
    return end ? kSuccess : session_.SkipRest(ReadMode::Text, deadline_);
}

} // namespace Tollmark::Varnock::Runtime::Visa
