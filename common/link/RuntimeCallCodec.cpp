#include "common/link/RuntimeCallCodec.h"

#include "common/link/RecordHeader.h"

#include <string>

namespace Tollmark::Varnock::Common::Link
{
namespace
{

template <typename T>
const T& Expect(const CallSpec& row, std::size_t index, const FieldValue& value)
{
    if (const T* v = std::get_if<T>(&value))
        return *v;
    throw std::logic_error(
        "runtime call " + std::string(row.Name()) + ": field " + std::to_string(index) + " (" +
        std::string(FieldKindName(row.Fields()[index])) + ") got a value of another kind");
}

std::size_t FieldSize(const CallSpec& row, std::size_t index, const FieldValue& value)
{
    switch (row.Fields()[index])
    {
    case FieldKind::Name:
    case FieldKind::Tag:
    case FieldKind::Text:
        return CText(Expect<std::string_view>(row, index, value)).size() + 1;
    case FieldKind::CountedText:
        return 4 + CText(Expect<std::string_view>(row, index, value)).size() + 1;
    case FieldKind::Record:
    case FieldKind::OptionalRecord:
        return Expect<std::string_view>(row, index, value).size();
    case FieldKind::Token:
        if (Expect<std::string_view>(row, index, value).size() != kTokenSize)
            throw std::logic_error("runtime call " + std::string(row.Name()) +
                                   ": a reply token has 8 bytes");
        return kTokenSize;
    case FieldKind::U8:
        Expect<std::uint8_t>(row, index, value);
        return 1;
    case FieldKind::U32:
        Expect<std::uint32_t>(row, index, value);
        return 4;
    case FieldKind::U64:
        Expect<std::uint64_t>(row, index, value);
        return 8;
    case FieldKind::F64:
        Expect<double>(row, index, value);
        return 8;
    case FieldKind::SizedData:
    {
        const SizedData& data = Expect<SizedData>(row, index, value);
        if (data.declaredLength == -1)
            return 4 + CText(data.bytes).size() + 1;
        if (data.declaredLength < 0 ||
            static_cast<std::size_t>(data.declaredLength) != data.bytes.size())
            throw std::logic_error("runtime call " + std::string(row.Name()) +
                                   ": the data length disagrees with the bytes given");
        return 4 + data.bytes.size();
    }
    }
    throw std::logic_error("unknown field kind");
}

void CheckRecord(const CallSpec& row, std::string_view record)
{
    if (record.size() < kRecordHeaderSize ||
        ReadRecordSize(AsBytes(record).data()) != static_cast<std::int32_t>(record.size()))
        throw WireError("runtime call " + std::string(row.Name()) +
                        ": the record's size field disagrees with its length " +
                        std::to_string(record.size()));
}

void PutField(ByteWriter& out, const CallSpec& row, std::size_t index, const FieldValue& value)
{
    switch (row.Fields()[index])
    {
    case FieldKind::Name:
    case FieldKind::Tag:
    case FieldKind::Text:
        out.Text(std::get<std::string_view>(value));
        return;
    case FieldKind::CountedText:
    {
        std::string_view text = CText(std::get<std::string_view>(value));
        out.U32(static_cast<std::uint32_t>(text.size()));
        out.Text(text);
        return;
    }
    case FieldKind::Record:
        CheckRecord(row, std::get<std::string_view>(value));
        out.Put(AsBytes(std::get<std::string_view>(value)));
        return;
    case FieldKind::OptionalRecord:
        if (!std::get<std::string_view>(value).empty())
            CheckRecord(row, std::get<std::string_view>(value));
        out.Put(AsBytes(std::get<std::string_view>(value)));
        return;
    case FieldKind::Token:
        out.Put(AsBytes(std::get<std::string_view>(value)));
        return;
    case FieldKind::U8:
        out.U8(std::get<std::uint8_t>(value));
        return;
    case FieldKind::U32:
        out.U32(std::get<std::uint32_t>(value));
        return;
    case FieldKind::U64:
        out.U64(std::get<std::uint64_t>(value));
        return;
    case FieldKind::F64:
        out.F64(std::get<double>(value));
        return;
    case FieldKind::SizedData:
    {
        const SizedData& data = std::get<SizedData>(value);
        out.U32(static_cast<std::uint32_t>(data.declaredLength));
        if (data.declaredLength == -1)
            out.Text(data.bytes);
        else
            out.Put(AsBytes(data.bytes));
        return;
    }
    }
}

FieldValue TakeField(ByteReader& in, FieldKind kind, std::string_view what)
{
    switch (kind)
    {
    case FieldKind::Name:
    case FieldKind::Tag:
    case FieldKind::Text:
        return in.Text(what);
    case FieldKind::CountedText:
    {
        std::uint32_t length = in.U32(what);
        std::string_view text = in.Text(what);
        if (text.size() != length)
            throw WireError(std::string(what) + ": the length field " + std::to_string(length) +
                            " disagrees with the text of " + std::to_string(text.size()) +
                            " characters");
        return text;
    }
    case FieldKind::Record:
        return AsText(TakeRecord(in, what));
    case FieldKind::OptionalRecord:
        if (in.AtEnd())
            return std::string_view{};
        return AsText(TakeRecord(in, what));
    case FieldKind::Token:
        return AsText(in.Take(kTokenSize, what));
    case FieldKind::U8:
        return in.U8(what);
    case FieldKind::U32:
        return in.U32(what);
    case FieldKind::U64:
        return in.U64(what);
    case FieldKind::F64:
        return in.F64(what);
    case FieldKind::SizedData:
    {
        std::int32_t length = in.I32(what);
        if (length == -1)
            return SizedData{-1, in.Text(what)};
        if (length < 0)
            throw WireError(std::string(what) + ": negative data length " + std::to_string(length));
        return SizedData{length, AsText(in.Take(static_cast<std::size_t>(length), what))};
    }
    }
    throw WireError("unknown field kind");
}

void Need(const ByteReader& in, std::size_t bytes, AnswerKind kind)
{
    if (in.Left() < bytes)
        throw WireError("answer of kind " + std::string(AnswerKindName(kind)) + " is too short: " +
                        std::to_string(bytes) + " more bytes needed at offset " +
                        std::to_string(in.Offset()) + ", " + std::to_string(in.Left()) + " left");
}

} // namespace

std::vector<std::uint8_t> EncodeRequest(const CallSpec& row, std::span<const FieldValue> values)
{
    if (values.size() != row.Fields().size())
        throw std::logic_error("runtime call " + std::string(row.Name()) + " takes " +
                               std::to_string(row.Fields().size()) + " fields, " +
                               std::to_string(values.size()) + " given");
    std::size_t size = 4;
    for (std::size_t i = 0; i < values.size(); ++i)
        size += FieldSize(row, i, values[i]);
    ByteWriter out(size);
    out.U32(static_cast<std::uint32_t>(row.id));
    for (std::size_t i = 0; i < values.size(); ++i)
        PutField(out, row, i, values[i]);
    return out.Finish();
}

DecodedRequest DecodeRequest(Bytes message)
{
    ByteReader in(message);
    std::uint32_t id = in.U32("function id");
    const CallSpec* row = FindCall(id);
    if (row == nullptr)
    {
        std::string_view name = CallName(id);
        throw WireError("function id " + std::to_string(id) +
                        (name.empty() ? "" : " (" + std::string(name) + ")") +
                        " is not a runtime call that a block sends");
    }
    DecodedRequest request{row, {}};
    request.fields.reserve(row->Fields().size());
    for (std::size_t i = 0; i < row->Fields().size(); ++i)
    {
        FieldKind kind = row->Fields()[i];
        try
        {
            request.fields.push_back(TakeField(in, kind, FieldKindName(kind)));
        }
        catch (const WireError& e)
        {
            throw WireError(std::string(row->Name()) + " field " + std::to_string(i + 1) + ": " +
                            e.what());
        }
    }
    if (!in.AtEnd())
        throw WireError(std::string(row->Name()) + ": " + std::to_string(in.Left()) +
                        " bytes left over after the last field");
    return request;
}

std::vector<std::uint8_t> EncodeAnswer(AnswerKind kind, const AnswerValue& value)
{
    std::string_view text = CText(value.data);
    std::size_t size = 1;
    switch (kind)
    {
    case AnswerKind::None:
    case AnswerKind::Unchecked:
    case AnswerKind::ComplexPair:
        break;
    case AnswerKind::U8:
        size += 1;
        break;
    case AnswerKind::U32:
        size += 4;
        break;
    case AnswerKind::F64:
        size += 8;
        break;
    case AnswerKind::Text:
        size += text.size() + 1;
        break;
    case AnswerKind::Reply:
        size += value.data.empty() ? kRecordHeaderSize : value.data.size();
        break;
    case AnswerKind::VisaId:
        size += 8;
        break;
    case AnswerKind::VisaText:
        size += 4 + text.size() + 1;
        break;
    case AnswerKind::VisaBytes:
        size += 4 + value.data.size();
        break;
    case AnswerKind::VisaU64:
        size += 12;
        break;
    case AnswerKind::F64Flag:
        size += 9;
        break;
    case AnswerKind::U32Flag:
        size += 5;
        break;
    case AnswerKind::U8Flag:
        size += 2;
        break;
    case AnswerKind::TextFlag:
        size += text.size() + 2;
        break;
    case AnswerKind::F64Pair:
        size += 16;
        break;
    }
    ByteWriter out(size);
    out.U8(kStatusSuccess);
    switch (kind)
    {
    case AnswerKind::None:
    case AnswerKind::Unchecked:
    case AnswerKind::ComplexPair:
        break;
    case AnswerKind::U8:
        out.U8(static_cast<std::uint8_t>(value.number));
        break;
    case AnswerKind::U32:
        out.U32(static_cast<std::uint32_t>(value.number));
        break;
    case AnswerKind::F64:
        out.F64(value.real);
        break;
    case AnswerKind::Text:
        out.Text(text);
        break;
    case AnswerKind::Reply:
        if (value.data.empty())
        {
            std::uint8_t header[kRecordHeaderSize];
            WriteRecordHeader(header, {}, kNoRecordSize);
            out.Put(header);
        }
        else
            out.Put(AsBytes(value.data));
        break;
    case AnswerKind::VisaId:
        out.U32(static_cast<std::uint32_t>(value.visaStatus));
        out.U32(static_cast<std::uint32_t>(value.number));
        break;
    case AnswerKind::VisaText:
        out.U32(static_cast<std::uint32_t>(value.visaStatus));
        out.Text(text);
        break;
    case AnswerKind::VisaBytes:
        out.U32(static_cast<std::uint32_t>(value.visaStatus));
        out.Put(AsBytes(value.data));
        break;
    case AnswerKind::VisaU64:
        out.U32(static_cast<std::uint32_t>(value.visaStatus));
        out.U64(value.number);
        break;
    case AnswerKind::F64Flag:
        out.F64(value.real);
        out.U8(value.flag);
        break;
    case AnswerKind::U32Flag:
        out.U32(static_cast<std::uint32_t>(value.number));
        out.U8(value.flag);
        break;
    case AnswerKind::U8Flag:
        out.U8(static_cast<std::uint8_t>(value.number));
        out.U8(value.flag);
        break;
    case AnswerKind::TextFlag:
        out.Text(text);
        out.U8(value.flag);
        break;
    case AnswerKind::F64Pair:
        out.F64(value.real);
        out.F64(value.imaginary);
        break;
    }
    return out.Finish();
}

std::vector<std::uint8_t> EncodeFailureAnswer(std::string_view text)
{
    std::string_view cut = CText(text);
    ByteWriter out(cut.size() + 2);
    out.U8(kStatusFailure);
    out.Text(cut);
    return out.Finish();
}

DecodedAnswer DecodeAnswer(AnswerKind kind, Bytes answer)
{
    DecodedAnswer result;
    if (kind == AnswerKind::Unchecked)
    {
        result.ok = true;
        return result;
    }
    ByteReader in(answer);
    if (in.AtEnd())
        throw WireError("empty answer: no status byte");
    if (in.U8("status") == kStatusFailure)
    {
        Bytes rest = in.Rest();
        result.error = CText(AsText(rest));
        return result;
    }
    result.ok = true;
    AnswerValue& v = result.value;
    std::string_view what = AnswerKindName(kind);
    switch (kind)
    {
    case AnswerKind::None:
    case AnswerKind::Unchecked:
    case AnswerKind::ComplexPair:
        break;
    case AnswerKind::U8:
        Need(in, 1, kind);
        v.number = in.U8(what);
        break;
    case AnswerKind::U32:
        Need(in, 4, kind);
        v.number = in.U32(what);
        break;
    case AnswerKind::F64:
        Need(in, 8, kind);
        v.real = in.F64(what);
        break;
    case AnswerKind::Text:
        v.data = in.Text(what);
        break;
    case AnswerKind::Reply:
    {
        Need(in, kRecordHeaderSize, kind);
        Bytes record = in.Rest();
        std::int32_t size = ReadRecordSize(record.data());
        if (size == kNoRecordSize)
            break;
        if (size < 0 || static_cast<std::size_t>(size) != record.size())
            throw WireError("reply record has the size field " + std::to_string(size) +
                            " but the answer holds " + std::to_string(record.size()) +
                            " bytes after its status");
        v.data = AsText(record);
        break;
    }
    case AnswerKind::VisaId:
        Need(in, 8, kind);
        v.visaStatus = in.I32(what);
        v.number = in.U32(what);
        break;
    case AnswerKind::VisaText:
        Need(in, 4, kind);
        v.visaStatus = in.I32(what);
        v.data = in.Text(what);
        break;
    case AnswerKind::VisaBytes:
        Need(in, 4, kind);
        v.visaStatus = in.I32(what);
        v.data = AsText(in.Rest());
        break;
    case AnswerKind::VisaU64:
        Need(in, 12, kind);
        v.visaStatus = in.I32(what);
        v.number = in.U64(what);
        break;
    case AnswerKind::F64Flag:
        Need(in, 9, kind);
        v.real = in.F64(what);
        v.flag = in.U8(what);
        break;
    case AnswerKind::U32Flag:
        Need(in, 5, kind);
        v.number = in.U32(what);
        v.flag = in.U8(what);
        break;
    case AnswerKind::U8Flag:
        Need(in, 2, kind);
        v.number = in.U8(what);
        v.flag = in.U8(what);
        break;
    case AnswerKind::TextFlag:
        v.data = in.Text(what);
        Need(in, 1, kind);
        v.flag = in.U8(what);
        break;
    case AnswerKind::F64Pair:
        Need(in, 16, kind);
        v.real = in.F64(what);
        v.imaginary = in.F64(what);
        break;
    }
    return result;
}

std::string_view AnswerKindName(AnswerKind kind)
{
    static constexpr std::string_view names[] = {
        "None",    "Unchecked", "U8",       "U32",         "F64",     "Text",
        "Reply",   "VisaId",    "VisaText", "VisaBytes",   "VisaU64", "F64Flag",
        "U32Flag", "U8Flag",    "TextFlag", "ComplexPair", "F64Pair"};
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(names) ? names[i] : "?";
}

std::string_view FieldKindName(FieldKind kind)
{
    static constexpr std::string_view names[] = {
        "Name", "Tag",    "Text",           "U8",    "U32",         "U64",
        "F64",  "Record", "OptionalRecord", "Token", "CountedText", "SizedData"};
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(names) ? names[i] : "?";
}

} // namespace Tollmark::Varnock::Common::Link
