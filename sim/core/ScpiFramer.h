#pragma once
// Cuts a raw byte stream into program messages. A line feed ends a message
// only outside quoted strings and definite-length blocks, so blocks holding
// line feeds (transferred files, binary data) arrive whole.

#include "common/platform/Prefault.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Sim
{

struct FramedMessage
{
    std::string text;   // the message without its terminator (a trailing CR is dropped too)
    int error = 0;      // non-zero: the message was refused while framing and must not run
    std::string detail; // device-dependent part of that error's text
};

class ScpiFramer
{
public:
    // A definite-length block may hold at most this many bytes (a file of the
    // mass memory, as large as the test system's channel carries); a larger
    // one is skipped (never stored) and its message refused with -161.
    static constexpr std::size_t kMaxBlockBytes = 256u << 20;
    // Text outside blocks per message; past it the rest of the message is
    // discarded up to the next line feed and refused with -363.
    static constexpr std::size_t kMaxTextBytes = 1u << 20;

    using Sink = std::function<void(FramedMessage&&)>;

    explicit ScpiFramer(std::size_t maxBlockBytes = kMaxBlockBytes,
                        std::size_t maxTextBytes = kMaxTextBytes);
    // The helper that prefaults a large block's room stops before that room goes.
    ~ScpiFramer();
    ScpiFramer(ScpiFramer&& other) noexcept;
    ScpiFramer& operator=(ScpiFramer&& other) noexcept;

    // Consumes bytes and hands every message they complete to sink, in order.
    void Feed(std::string_view bytes, const Sink& sink);

    // True while a message has started but not ended (bytes are pending).
    bool MidMessage() const;

private:
    enum class State
    {
        Text,
        SingleQuote,
        DoubleQuote,
        Hash,
        BlockDigits,
        BlockData,
        Discard,
    };

    // Block bytes of the message, as many as the block still lacks; how many were taken.
    std::size_t TakeBlockData(std::string_view bytes);
    // One byte outside block data in the text, quote and length states;
    // false when the byte is to be read again in the state it led to.
    bool Step(char c);
    void StartBlock();
    // Room for `incoming` more block bytes: it grows with what has arrived.
    void GrowRoom(std::size_t incoming);
    // Pages of the room made present a bounded window ahead of the bytes.
    void KeepPagesAhead();
    void Finish(const Sink& sink);
    void Refuse(int code, std::string detail);

    std::size_t maxBlock_;
    std::size_t maxText_;
    State state_ = State::Text;
    FramedMessage current_;
    std::size_t textBytes_ = 0;
    int digitsLeft_ = 0;
    std::size_t blockLength_ = 0;
    std::size_t blockLeft_ = 0;
    std::size_t blockEnd_ = 0;    // where the stored block ends in the message's text
    std::size_t presentUpTo_ = 0; // the room's pages up to here are made present
    bool storeBlock_ = true;
    // While a large block arrives: the pages of the room grown for it made
    // present ahead of its bytes.
    std::unique_ptr<Tollmark::Varnock::Common::Platform::PagePrefault> prefault_;
};

} // namespace Tollmark::Varnock::Sim
