#pragma once
// Small helpers for byte-exact link tests.

#include "common/link/RecordHeader.h"
#include "common/link/WireBuffer.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace LinkTest
{

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector B(std::initializer_list<int> bytes)
{
    ByteVector out;
    for (int b : bytes)
        out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

inline ByteVector Cat(std::initializer_list<ByteVector> parts)
{
    ByteVector out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The text and, unless withNul is false, its NUL.
inline ByteVector T(std::string_view text, bool withNul = true)
{
    ByteVector out(text.begin(), text.end());
    if (withNul)
        out.push_back(0);
    return out;
}

inline ByteVector U32(std::uint32_t v)
{
    return B({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}

// A record of the given total size (at least 25) with a recognisable payload.
inline ByteVector Record(std::size_t size,
                         Tollmark::Varnock::Common::Link::RecordContext context = {1, 2, 3, 4, 5})
{
    ByteVector record(size, 0);
    Tollmark::Varnock::Common::Link::WriteRecordHeader(record.data(), context,
                                                       static_cast<std::int32_t>(size));
    for (std::size_t i = 25; i < size; ++i)
        record[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    return record;
}

inline std::string_view View(const ByteVector& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace LinkTest
