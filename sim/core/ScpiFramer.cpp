// The framer's scan for message ends and its room for definite-length
// blocks: the room grows with what arrives, and pages are made present
// only a window ahead of the bytes.

#include "sim/core/ScpiFramer.h"

#include "sim/core/ScpiErrors.h"

#include <algorithm>

namespace Tollmark::Varnock::Sim
{

namespace
{
// What usually follows a block in its message (";*OPC?", a second short
// command): it fits without the whole block being copied into twice the room.
constexpr std::size_t kRoomAfterBlock = 256;
// The room a declared block gets before any of its bytes arrive: a length is
// only a claim, and a client that sends none of the bytes holds no more.
constexpr std::size_t kFirstBlockRoom = 64u << 10;
// How much larger than what has arrived the room grows at a time: few
// growths (each moves what has arrived), and the room's pages become
// present only a window ahead of the bytes, so a large room costs nothing
// until they come.
constexpr std::size_t kGrowthFactor = 8;
// That window: pages made present by helper threads ahead of the bytes
// (at least PagePrefault::kFromBytes, or no helper starts).
constexpr std::size_t kPresentAhead = 16u << 20;
} // namespace

ScpiFramer::ScpiFramer(std::size_t maxBlockBytes, std::size_t maxTextBytes)
    : maxBlock_(maxBlockBytes), maxText_(maxTextBytes)
{
}

ScpiFramer::~ScpiFramer()
{
    prefault_.reset();
}

ScpiFramer::ScpiFramer(ScpiFramer&& other) noexcept
    : maxBlock_(other.maxBlock_), maxText_(other.maxText_), state_(other.state_),
      current_(std::move(other.current_)), textBytes_(other.textBytes_),
      digitsLeft_(other.digitsLeft_), blockLength_(other.blockLength_),
      blockLeft_(other.blockLeft_), blockEnd_(other.blockEnd_), presentUpTo_(other.presentUpTo_),
      storeBlock_(other.storeBlock_),
      prefault_(std::move(other.prefault_)) // the room moved with the text
{
}

ScpiFramer& ScpiFramer::operator=(ScpiFramer&& other) noexcept
{
    if (this != &other)
    {
        prefault_.reset(); // before the room it works on is given back
        maxBlock_ = other.maxBlock_;
        maxText_ = other.maxText_;
        state_ = other.state_;
        current_ = std::move(other.current_);
        textBytes_ = other.textBytes_;
        digitsLeft_ = other.digitsLeft_;
        blockLength_ = other.blockLength_;
        blockLeft_ = other.blockLeft_;
        blockEnd_ = other.blockEnd_;
        presentUpTo_ = other.presentUpTo_;
        storeBlock_ = other.storeBlock_;
        prefault_ = std::move(other.prefault_);
    }
    return *this;
}

bool ScpiFramer::MidMessage() const
{
    return state_ != State::Text || !current_.text.empty() || current_.error != 0;
}

void ScpiFramer::Refuse(int code, std::string detail)
{
    if (current_.error == 0)
    {
        current_.error = code;
        current_.detail = std::move(detail);
    }
}

void ScpiFramer::Finish(const Sink& sink)
{
    if (!current_.text.empty() && current_.text.back() == '\r')
        current_.text.pop_back();
    if (current_.error != 0)
        current_.text.clear();
    FramedMessage done = std::move(current_);
    current_ = FramedMessage{};
    textBytes_ = 0;
    state_ = State::Text;
    sink(std::move(done));
}

void ScpiFramer::Feed(std::string_view bytes, const Sink& sink)
{
    std::size_t i = 0;
    while (i < bytes.size())
    {
        if (state_ == State::BlockData)
        {
            i += TakeBlockData(bytes.substr(i));
            continue;
        }
        const char c = bytes[i];
        if (state_ == State::Discard)
        {
            ++i;
            if (c == '\n')
                Finish(sink);
            continue;
        }
        if ((state_ != State::Text || c != '\n') && ++textBytes_ > maxText_)
        {
            Refuse(InputBufferOverrun,
                   "message longer than " + std::to_string(maxText_) + " bytes outside blocks");
            current_.text.clear();
            current_.text.shrink_to_fit();
            state_ = State::Discard;
            continue; // the byte is looked at again in the discard state
        }
        if (state_ == State::Text && c == '\n')
        {
            ++i;
            Finish(sink);
            continue;
        }
        if (Step(c))
            ++i;
    }
}

std::size_t ScpiFramer::TakeBlockData(std::string_view bytes)
{
    const std::size_t take = std::min(blockLeft_, bytes.size());
    if (storeBlock_)
    {
        GrowRoom(take);
        current_.text.append(bytes.substr(0, take));
        KeepPagesAhead();
    }
    blockLeft_ -= take;
    if (blockLeft_ == 0)
    {
        prefault_.reset();
        state_ = State::Text;
    }
    return take;
}

bool ScpiFramer::Step(char c)
{
    switch (state_)
    {
    case State::Text:
        current_.text.push_back(c);
        if (c == '\'')
            state_ = State::SingleQuote;
        else if (c == '"')
            state_ = State::DoubleQuote;
        else if (c == '#')
            state_ = State::Hash;
        return true;
    case State::SingleQuote:
    case State::DoubleQuote:
        current_.text.push_back(c);
        if (c == (state_ == State::SingleQuote ? '\'' : '"'))
            state_ = State::Text;
        return true;
    case State::Hash:
        if (c < '1' || c > '9')
        {
            state_ = State::Text; // "#0", "#H1F" and the like: plain text; c is read again
            return false;
        }
        current_.text.push_back(c);
        digitsLeft_ = c - '0';
        blockLength_ = 0;
        state_ = State::BlockDigits;
        return true;
    case State::BlockDigits:
        if (c < '0' || c > '9')
        {
            state_ = State::Text; // a malformed length; the parser reports it
            return false;
        }
        current_.text.push_back(c);
        blockLength_ = blockLength_ * 10 + static_cast<std::size_t>(c - '0'); // 9 digits at most
        if (--digitsLeft_ == 0)
            StartBlock();
        return true;
    case State::BlockData:
    case State::Discard:
        break; // feed handles these
    }
    return true;
}

void ScpiFramer::GrowRoom(std::size_t incoming)
{
    std::string& text = current_.text;
    const std::size_t needed = text.size() + incoming;
    if (needed <= text.capacity())
        return;
    // A multiple of what has arrived, never past the block's end: the bytes
    // moved by all the growing add up to a seventh of the block, so a block
    // is never copied twice over. The room is reserved, not touched.
    const std::size_t room =
        std::min(std::max({needed, kGrowthFactor * text.size(), text.size() + kFirstBlockRoom}),
                 std::max(needed, blockEnd_ + kRoomAfterBlock));
    prefault_.reset(); // before the room it works on goes
    text.reserve(room);
    presentUpTo_ = text.size();
}

void ScpiFramer::KeepPagesAhead()
{
    std::string& text = current_.text;
    const std::size_t roomEnd = std::min(text.capacity(), blockEnd_ + kRoomAfterBlock);
    // Armed again once the bytes are half-way into the window.
    if (presentUpTo_ >= roomEnd || presentUpTo_ > text.size() + kPresentAhead / 2)
        return;
    prefault_.reset();
    const std::size_t from = std::max(presentUpTo_, text.size());
    presentUpTo_ = std::min(roomEnd, from + kPresentAhead);
    prefault_ = std::make_unique<Tollmark::Varnock::Common::Platform::PagePrefault>(
        text.data() + from, presentUpTo_ - from);
}

void ScpiFramer::StartBlock()
{
    storeBlock_ = blockLength_ <= maxBlock_;
    prefault_.reset();
    if (storeBlock_)
    {
        blockEnd_ = current_.text.size() + blockLength_;
        presentUpTo_ = current_.text.size();
        GrowRoom(std::min(blockLength_, kFirstBlockRoom));
        KeepPagesAhead();
    }
    else
        Refuse(InvalidBlockData, "block larger than " + std::to_string(maxBlock_) + " bytes");
    blockLeft_ = blockLength_;
    state_ = blockLeft_ == 0 ? State::Text : State::BlockData;
}

} // namespace Tollmark::Varnock::Sim
