#pragma once
// Bounded little-endian reading and writing of channel messages. A reader
// never looks past the end of its message: every read checks the bytes left
// and throws WireError naming what was expected.

#include <cstddef>
#include <cstdint>
#include <cstring>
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
    explicit ByteReader(Bytes message) : message(message) {}

    std::size_t Offset() const { return offset; }
    std::size_t Left() const { return message.size() - offset; }
    bool AtEnd() const { return offset == message.size(); }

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
    Bytes message;
    std::size_t offset = 0;
};

// Writes into a buffer sized beforehand; the writes must add up to its size.
class ByteWriter
{
public:
    explicit ByteWriter(std::size_t size) { buffer.reserve(size); }

    void Put(Bytes bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }
    void U8(std::uint8_t v) { buffer.push_back(v); }
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void F64(double v);
    // The text up to its first NUL, then one NUL.
    void Text(std::string_view text);

    std::vector<std::uint8_t> Finish() { return std::move(buffer); }

private:
    std::vector<std::uint8_t> buffer;
};

std::uint32_t LoadU32(const std::uint8_t* p);
void StoreU32(std::uint8_t* p, std::uint32_t v);

} // namespace Tollmark::Varnock::Common::Link
