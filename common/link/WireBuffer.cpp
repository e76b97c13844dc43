// Little-endian reading and writing of the link's messages, with the bounds
// checks whose failures name the field and offset that did not fit.

#include "common/link/WireBuffer.h"

#include <bit>

namespace Tollmark::Varnock::Common::Link
{

static_assert(std::endian::native == std::endian::little, "the wire is little-endian");

std::uint32_t LoadU32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreU32(std::uint8_t* p, std::uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

Bytes ByteReader::Peek(std::size_t count, std::string_view what) const
{
    if (count > Left())
        throw WireError("message ends inside " + std::string(what) + ": " + std::to_string(count) +
                        " bytes needed at offset " + std::to_string(offset_) + ", " +
                        std::to_string(Left()) + " left");
    return message_.subspan(offset_, count);
}

Bytes ByteReader::Take(std::size_t count, std::string_view what)
{
    Bytes part = Peek(count, what);
    offset_ += count;
    return part;
}

std::uint32_t ByteReader::U32(std::string_view what)
{
    return LoadU32(Take(4, what).data());
}

std::uint64_t ByteReader::U64(std::string_view what)
{
    std::uint64_t v;
    std::memcpy(&v, Take(8, what).data(), sizeof v);
    return v;
}

double ByteReader::F64(std::string_view what)
{
    double v;
    std::memcpy(&v, Take(8, what).data(), sizeof v);
    return v;
}

std::string_view ByteReader::Text(std::string_view what)
{
    Bytes rest = message_.subspan(offset_);
    const void* nul = std::memchr(rest.data(), 0, rest.size());
    if (nul == nullptr)
        throw WireError("text " + std::string(what) + " at offset " + std::to_string(offset_) +
                        " has no terminating NUL");
    std::size_t length = static_cast<const std::uint8_t*>(nul) - rest.data();
    offset_ += length + 1;
    return AsText(rest.first(length));
}

void ByteWriter::U32(std::uint32_t v)
{
    std::uint8_t b[4];
    StoreU32(b, v);
    Put(b);
}

void ByteWriter::U64(std::uint64_t v)
{
    std::uint8_t b[8];
    std::memcpy(b, &v, sizeof b);
    Put(b);
}

void ByteWriter::F64(double v)
{
    std::uint8_t b[8];
    std::memcpy(b, &v, sizeof b);
    Put(b);
}

void ByteWriter::Text(std::string_view text)
{
    PutLarge(AsBytes(CText(text)));
    U8(0);
}

void ByteWriter::PutLarge(Bytes bytes)
{
    if (bytes.size() >= outsideFrom_)
        outside_.push_back({buffer_.size(), bytes});
    else
        Put(bytes);
}

std::vector<std::uint8_t> ByteWriter::Finish()
{
    if (outside_.empty())
        return std::move(buffer_);
    return FinishPieces().Joined();
}

std::size_t WirePieces::Size() const
{
    std::size_t size = own.size();
    for (const Outside& piece : outside)
        size += piece.bytes.size();
    return size;
}

std::vector<Bytes> WirePieces::InOrder() const
{
    std::vector<Bytes> pieces;
    pieces.reserve(2 * outside.size() + 1);
    std::size_t from = 0;
    const auto ownUpTo = [&](std::size_t to)
    {
        if (to > from)
            pieces.push_back(Bytes(own).subspan(from, to - from));
        from = to;
    };
    for (const Outside& piece : outside)
    {
        ownUpTo(piece.at);
        if (!piece.bytes.empty())
            pieces.push_back(piece.bytes);
    }
    ownUpTo(own.size());
    return pieces;
}

std::vector<std::uint8_t> WirePieces::Joined() const
{
    std::vector<std::uint8_t> joined;
    joined.reserve(Size());
    for (Bytes piece : InOrder())
        joined.insert(joined.end(), piece.begin(), piece.end());
    return joined;
}

} // namespace Tollmark::Varnock::Common::Link
