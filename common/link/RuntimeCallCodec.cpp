// The one encoder and decoder of the runtime-call channel: every request is
// framed from its row of the call table and every answer from its kind.

#include "common/link/RuntimeCallCodec.h"

#include "common/link/RecordHeader.h"

#include <array>
#include <limits>
#include <span>
#include <stdexcept>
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

// The bytes a field adds to the message's own buffer: at most its size
// (a text is counted to its end, not to a NUL in it), less what stays
// outside (texts and data of at least outsideFrom bytes).
std::size_t FieldSize(const CallSpec& row, std::size_t index, const FieldValue& value,
                      std::size_t outsideFrom)
{
    const auto own = [outsideFrom](std::size_t bytes) { return bytes >= outsideFrom ? 0 : bytes; };
    switch (row.Fields()[index])
    {
    case FieldKind::Name:
    case FieldKind::Tag:
    case FieldKind::Text:
        return own(Expect<std::string_view>(row, index, value).size()) + 1;
    case FieldKind::CountedText:
        return 4 + own(Expect<std::string_view>(row, index, value).size()) + 1;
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
            return 4 + own(data.bytes.size()) + 1;
        if (data.declaredLength < 0 ||
            static_cast<std::size_t>(data.declaredLength) != data.bytes.size())
            throw std::logic_error("runtime call " + std::string(row.Name()) +
                                   ": the data length disagrees with the bytes given");
        return 4 + own(data.bytes.size());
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
            out.PutLarge(AsBytes(data.bytes));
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

WirePieces EncodeRequestPieces(const CallSpec& row, std::span<const FieldValue> values,
                               std::size_t outsideFrom)
{
    if (values.size() != row.Fields().size())
        throw std::logic_error("runtime call " + std::string(row.Name()) + " takes " +
                               std::to_string(row.Fields().size()) + " fields, " +
                               std::to_string(values.size()) + " given");
    std::size_t size = 4;
    for (std::size_t i = 0; i < values.size(); ++i)
        size += FieldSize(row, i, values[i], outsideFrom);
    ByteWriter out(size, outsideFrom);
    out.U32(static_cast<std::uint32_t>(row.id));
    for (std::size_t i = 0; i < values.size(); ++i)
        PutField(out, row, i, values[i]);
    return out.FinishPieces();
}

std::vector<std::uint8_t> EncodeRequest(const CallSpec& row, std::span<const FieldValue> values)
{
    return EncodeRequestPieces(row, values, std::numeric_limits<std::size_t>::max()).own;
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

namespace
{

// What follows the status byte of a success answer, piece by piece.
enum class Piece : std::uint8_t
{
    VisaStatus, // i32
    U8,         // u8 number
    U32,        // u32 number
    U64,        // u64 number
    Real,       // f64
    Imaginary,  // f64
    Flag,       // u8
    Text,       // NUL-terminated
    Reply,      // a record, or an empty header when there is none
    Bytes,      // the rest of the answer
};

struct AnswerLayout
{
    AnswerKind kind;
    std::array<Piece, 2> pieces;
    std::size_t count;
};

constexpr AnswerLayout kAnswerLayouts[] = {
    {AnswerKind::None, {}, 0},
    {AnswerKind::Unchecked, {}, 0},
    {AnswerKind::ComplexPair, {}, 0},
    {AnswerKind::U8, {Piece::U8}, 1},
    {AnswerKind::U32, {Piece::U32}, 1},
    {AnswerKind::F64, {Piece::Real}, 1},
    {AnswerKind::Text, {Piece::Text}, 1},
    {AnswerKind::Reply, {Piece::Reply}, 1},
    {AnswerKind::VisaId, {Piece::VisaStatus, Piece::U32}, 2},
    {AnswerKind::VisaText, {Piece::VisaStatus, Piece::Text}, 2},
    {AnswerKind::VisaBytes, {Piece::VisaStatus, Piece::Bytes}, 2},
    {AnswerKind::VisaU64, {Piece::VisaStatus, Piece::U64}, 2},
    {AnswerKind::F64Flag, {Piece::Real, Piece::Flag}, 2},
    {AnswerKind::U32Flag, {Piece::U32, Piece::Flag}, 2},
    {AnswerKind::U8Flag, {Piece::U8, Piece::Flag}, 2},
    {AnswerKind::TextFlag, {Piece::Text, Piece::Flag}, 2},
    {AnswerKind::F64Pair, {Piece::Real, Piece::Imaginary}, 2},
};

std::span<const Piece> PiecesOf(AnswerKind kind)
{
    for (const AnswerLayout& layout : kAnswerLayouts)
        if (layout.kind == kind)
            return {layout.pieces.data(), layout.count};
    throw std::logic_error("unknown answer kind " + std::to_string(static_cast<int>(kind)));
}

// Bytes of a piece of fixed size, 0 for the pieces whose size the value decides.
std::size_t FixedSize(Piece piece)
{
    switch (piece)
    {
    case Piece::U8:
    case Piece::Flag:
        return 1;
    case Piece::VisaStatus:
    case Piece::U32:
        return 4;
    case Piece::U64:
    case Piece::Real:
    case Piece::Imaginary:
        return 8;
    case Piece::Text:
    case Piece::Reply:
    case Piece::Bytes:
        break;
    }
    return 0;
}

std::size_t EncodedSize(Piece piece, const AnswerValue& value)
{
    switch (piece)
    {
    case Piece::Text:
        return CText(value.data).size() + 1;
    case Piece::Reply:
        return value.data.empty() ? kRecordHeaderSize : value.data.size();
    case Piece::Bytes:
        return value.data.size();
    default:
        return FixedSize(piece);
    }
}

void PutPiece(ByteWriter& out, Piece piece, const AnswerValue& value)
{
    switch (piece)
    {
    case Piece::VisaStatus:
        out.U32(static_cast<std::uint32_t>(value.visaStatus));
        return;
    case Piece::U8:
        out.U8(static_cast<std::uint8_t>(value.number));
        return;
    case Piece::U32:
        out.U32(static_cast<std::uint32_t>(value.number));
        return;
    case Piece::U64:
        out.U64(value.number);
        return;
    case Piece::Real:
        out.F64(value.real);
        return;
    case Piece::Imaginary:
        out.F64(value.imaginary);
        return;
    case Piece::Flag:
        out.U8(value.flag);
        return;
    case Piece::Text:
        out.Text(CText(value.data));
        return;
    case Piece::Reply:
        if (value.data.empty())
        {
            std::uint8_t header[kRecordHeaderSize];
            WriteRecordHeader(header, {}, kNoRecordSize);
            out.Put(header);
        }
        else
            out.Put(AsBytes(value.data));
        return;
    case Piece::Bytes:
        out.Put(AsBytes(value.data));
        return;
    }
}

std::string_view TakeReply(ByteReader& in, AnswerKind kind)
{
    Need(in, kRecordHeaderSize, kind);
    Bytes record = in.Rest();
    std::int32_t size = ReadRecordSize(record.data());
    if (size == kNoRecordSize)
        return {};
    if (size < 0 || static_cast<std::size_t>(size) != record.size())
        throw WireError("reply record has the size field " + std::to_string(size) +
                        " but the answer holds " + std::to_string(record.size()) +
                        " bytes after its status");
    return AsText(record);
}

void TakePiece(ByteReader& in, Piece piece, AnswerKind kind, AnswerValue& v)
{
    std::string_view what = AnswerKindName(kind);
    switch (piece)
    {
    case Piece::VisaStatus:
        v.visaStatus = in.I32(what);
        return;
    case Piece::U8:
        v.number = in.U8(what);
        return;
    case Piece::U32:
        v.number = in.U32(what);
        return;
    case Piece::U64:
        v.number = in.U64(what);
        return;
    case Piece::Real:
        v.real = in.F64(what);
        return;
    case Piece::Imaginary:
        v.imaginary = in.F64(what);
        return;
    case Piece::Flag:
        v.flag = in.U8(what);
        return;
    case Piece::Text:
        v.data = in.Text(what);
        return;
    case Piece::Reply:
        v.data = TakeReply(in, kind);
        return;
    case Piece::Bytes:
        v.data = AsText(in.Rest());
        return;
    }
}

} // namespace

std::vector<std::uint8_t> EncodeAnswer(AnswerKind kind, const AnswerValue& value)
{
    std::span<const Piece> pieces = PiecesOf(kind);
    std::size_t size = 1;
    for (Piece piece : pieces)
        size += EncodedSize(piece, value);
    ByteWriter out(size);
    out.U8(kStatusSuccess);
    for (Piece piece : pieces)
        PutPiece(out, piece, value);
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

std::string EncodeInstrumentAnswerInPlace(AnswerKind kind, std::int32_t visaStatus,
                                          std::string answer)
{
    if (kind != AnswerKind::VisaText && kind != AnswerKind::VisaBytes)
        throw std::logic_error("an answer of kind " + std::string(AnswerKindName(kind)) +
                               " does not carry an instrument's answer");
    if (kind == AnswerKind::VisaText)
    {
        answer.resize(CText(answer).size());
        answer.push_back('\0');
    }
    char head[1 + sizeof visaStatus];
    head[0] = static_cast<char>(kStatusSuccess);
    const auto status = static_cast<std::uint32_t>(visaStatus);
    std::memcpy(head + 1, &status, sizeof status);
    answer.insert(0, head, sizeof head);
    return answer;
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
    std::span<const Piece> pieces = PiecesOf(kind);
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        // Each run of fixed-size pieces is checked as a whole before it is read.
        if (FixedSize(pieces[i]) != 0 && (i == 0 || FixedSize(pieces[i - 1]) == 0))
        {
            std::size_t run = 0;
            for (std::size_t j = i; j < pieces.size() && FixedSize(pieces[j]) != 0; ++j)
                run += FixedSize(pieces[j]);
            Need(in, run, kind);
        }
        TakePiece(in, pieces[i], kind, result.value);
    }
    return result;
}

std::string_view AnswerKindName(AnswerKind kind)
{
    static constexpr std::string_view kNames[] = {
        "None",    "Unchecked", "U8",       "U32",         "F64",     "Text",
        "Reply",   "VisaId",    "VisaText", "VisaBytes",   "VisaU64", "F64Flag",
        "U32Flag", "U8Flag",    "TextFlag", "ComplexPair", "F64Pair"};
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : "?";
}

std::string_view FieldKindName(FieldKind kind)
{
    static constexpr std::string_view kNames[] = {
        "Name", "Tag",    "Text",           "U8",    "U32",         "U64",
        "F64",  "Record", "OptionalRecord", "Token", "CountedText", "SizedData"};
    auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : "?";
}

} // namespace Tollmark::Varnock::Common::Link
