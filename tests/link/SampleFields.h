#pragma once
// Sample values for the request fields of any call, shared by the tests of
// the codec and of the runtime's dispatch.

#include "common/link/RuntimeCallCodec.h"
#include "tests/link/LinkTestBytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace LinkTest
{

namespace Wire = Tollmark::Varnock::Common::Link;

inline const ByteVector& SampleRecord()
{
    static const ByteVector kRecord = Record(33);
    return kRecord;
}

inline const ByteVector& SampleToken()
{
    static const ByteVector kToken = B({1, 2, 3, 4, 5, 6, 7, 8});
    return kToken;
}

// A value for a field, distinct per position so that swapped fields show.
inline Wire::FieldValue Sample(Wire::FieldKind kind, std::size_t index)
{
    static const std::string kTexts[] = {"t0", "text1", "x2", "some3", "y4", "z5", "w6"};
    switch (kind)
    {
    case Wire::FieldKind::Name:
        return std::string_view("Analyzer");
    case Wire::FieldKind::Tag:
        return std::string_view("Tag#1");
    case Wire::FieldKind::Text:
    case Wire::FieldKind::CountedText:
        return std::string_view(kTexts[index]);
    case Wire::FieldKind::U8:
        return static_cast<std::uint8_t>(0x10 + index);
    case Wire::FieldKind::U32:
        return static_cast<std::uint32_t>(0xFFFFFF00u + index);
    case Wire::FieldKind::U64:
        return static_cast<std::uint64_t>(0x0102030405060700ull + index);
    case Wire::FieldKind::F64:
        return -1.25 * static_cast<double>(index + 1);
    case Wire::FieldKind::Record:
    case Wire::FieldKind::OptionalRecord:
        return View(SampleRecord());
    case Wire::FieldKind::Token:
        return View(SampleToken());
    case Wire::FieldKind::SizedData:
        return Wire::SizedData{-1, "*IDN?"};
    }
    return std::uint8_t{0};
}

} // namespace LinkTest
