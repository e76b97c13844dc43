#pragma once
// Bounded little-endian reading and writing of channel messages. A reader
// never looks past the end of its message: every read checks the bytes left
// and throws WireError naming what was expected.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Common::Link
{

using Bytes = std::span<const std::uint8_t>;

class WireError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline Bytes AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The text up to its first NUL: what a receiver that reads C texts would see.
inline std::string_view CText(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

class ByteReader
{
public:
    explicit ByteReader(Bytes message) : message_(message) {}

    std::size_t Offset() const { return offset_; }
    std::size_t Left() const { return message_.size() - offset_; }
    bool AtEnd() const { return offset_ == message_.size(); }

    // what: the name of the field, used in the error text.
    Bytes Take(std::size_t count, std::string_view what);
    // The next count bytes without consuming them.
    Bytes Peek(std::size_t count, std::string_view what) const;
    std::uint8_t U8(std::string_view what) { return Take(1, what)[0]; }
    std::uint32_t U32(std::string_view what);
    std::int32_t I32(std::string_view what) { return static_cast<std::int32_t>(U32(what)); }
    std::uint64_t U64(std::string_view what);
    double F64(std::string_view what);
    // A NUL-terminated text; the view excludes the NUL, the NUL is consumed.
    std::string_view Text(std::string_view what);
    Bytes Rest() { return Take(Left(), "rest"); }

private:
    Bytes message_;
    std::size_t offset_ = 0;
};

// A message as the pieces it is sent in: its own bytes, and at given
// offsets of them bytes that stay in the caller's memory (a long text is
// sent from where it is instead of being copied into the message).
struct WirePieces
{
    struct Outside
    {
        std::size_t at; // goes in front of own[at]
        Bytes bytes;
    };
    std::vector<std::uint8_t> own;
    std::vector<Outside> outside; // in the order of `at`

    std::size_t Size() const;
    // The pieces in sending order (empty ones left out).
    std::vector<Bytes> InOrder() const;
    std::vector<std::uint8_t> Joined() const;
};

// Writes into a buffer sized beforehand (at least what the writes add up
// to). Texts and byte runs of at least `outsideFrom` bytes are left where
// they are and noted as outside pieces (FinishPieces).
class ByteWriter
{
public:
    explicit ByteWriter(std::size_t size,
                        std::size_t outsideFrom = std::numeric_limits<std::size_t>::max())
        : outsideFrom_(outsideFrom)
    {
        buffer_.reserve(size);
    }

    void Put(Bytes bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }
    // Put, or an outside piece when the bytes are that many.
    void PutLarge(Bytes bytes);
    void U8(std::uint8_t v) { buffer_.push_back(v); }
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void F64(double v);
    // The text up to its first NUL, then one NUL.
    void Text(std::string_view text);

    // The message joined (outside pieces copied in, when there are any).
    std::vector<std::uint8_t> Finish();
    WirePieces FinishPieces() { return {std::move(buffer_), std::move(outside_)}; }

private:
    std::size_t outsideFrom_;
    std::vector<std::uint8_t> buffer_;
    std::vector<WirePieces::Outside> outside_;
};

std::uint32_t LoadU32(const std::uint8_t* p);
void StoreU32(std::uint8_t* p, std::uint32_t v);

} // namespace Tollmark::Varnock::Common::Link
