// Every row of the call table through the one encoder and decoder, and every
// answer kind through its encoder, its decoder and every truncation.

#include "common/RuntimeCallSignatures.h"
#include "common/link/RuntimeCallCodec.h"
#include "tests/link/LinkTestBytes.h"
#include "tests/link/SampleFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

using namespace Tollmark::Varnock::Common::Link;
using namespace LinkTest;

namespace
{

std::size_t WireSize(FieldKind kind, const FieldValue& value)
{
    switch (kind)
    {
    case FieldKind::U8:
        return 1;
    case FieldKind::U32:
        return 4;
    case FieldKind::U64:
    case FieldKind::F64:
    case FieldKind::Token:
        return 8;
    case FieldKind::Record:
    case FieldKind::OptionalRecord:
        return std::get<std::string_view>(value).size();
    case FieldKind::CountedText:
        return 4 + std::get<std::string_view>(value).size() + 1;
    case FieldKind::SizedData:
        return 4 + std::get<SizedData>(value).bytes.size() + 1;
    default:
        return std::get<std::string_view>(value).size() + 1;
    }
}

} // namespace

TEST(CallTable, NumberingHasAllAssignedIdsAndNoOthers)
{
    EXPECT_EQ(AssignedCallIdCount(), 130u);
    for (std::uint32_t unassigned : {1u, 85u, 128u, 129u, 130u})
        EXPECT_TRUE(CallName(unassigned).empty()) << unassigned;
    EXPECT_EQ(CallName(CallId::SendLogConsole), "SendLogConsole");
    EXPECT_EQ(CallName(134), "SequencerAbort");
}

TEST(CallTable, CallsThatAreNeverSentHaveNoRow)
{
    for (CallId id : {CallId::FreeMessageRuntime, CallId::WaitDebug, CallId::WaitDebugOnce,
                      CallId::GetBlockName, CallId::AddTraceColumnFromString})
        EXPECT_EQ(FindCall(static_cast<std::uint32_t>(id)), nullptr) << CallName(id);
}

TEST(CallTable, EveryRowRoundTripsThroughTheCodec)
{
    std::set<std::uint32_t> seen;
    for (const CallSpec& row : RuntimeCalls())
    {
        SCOPED_TRACE(std::string(row.Name()));
        EXPECT_FALSE(row.Name().empty());
        EXPECT_TRUE(seen.insert(static_cast<std::uint32_t>(row.id)).second);
        std::vector<FieldValue> values;
        std::size_t expectedSize = 4;
        for (std::size_t i = 0; i < row.Fields().size(); ++i)
        {
            values.push_back(Sample(row.Fields()[i], i));
            expectedSize += WireSize(row.Fields()[i], values.back());
        }
        ByteVector request = EncodeRequest(row, values);
        EXPECT_EQ(request.size(), expectedSize);
        EXPECT_EQ(LoadU32(request.data()), static_cast<std::uint32_t>(row.id));
        DecodedRequest decoded = DecodeRequest(request);
        EXPECT_EQ(decoded.row, &row);
        EXPECT_EQ(decoded.fields, values);
        // Every cut of the request is refused, except dropping a trailing optional record.
        for (std::size_t cut = 0; cut < request.size(); ++cut)
        {
            bool optionalGone = !row.Fields().empty() &&
                                row.Fields().back() == FieldKind::OptionalRecord &&
                                cut == request.size() - SampleRecord().size();
            if (!optionalGone)
            {
                EXPECT_THROW(DecodeRequest(Bytes(request.data(), cut)), WireError)
                    << "cut at " << cut;
            }
        }
    }
    EXPECT_EQ(seen.size(), RuntimeCalls().size());
}

TEST(CallTable, EveryAnswerKindRoundTripsAndRefusesEveryCut)
{
    AnswerValue value;
    value.visaStatus = -1073807339;
    value.number = 0x11223344;
    value.real = 3.5;
    value.imaginary = -0.25;
    value.flag = 1;
    const ByteVector record = Record(29);
    for (int k = 0; k <= static_cast<int>(AnswerKind::F64Pair); ++k)
    {
        auto kind = static_cast<AnswerKind>(k);
        SCOPED_TRACE(std::string(AnswerKindName(kind)));
        AnswerValue sent = value;
        sent.data = kind == AnswerKind::Reply ? View(record) : std::string_view("answer text");
        if (kind == AnswerKind::U8 || kind == AnswerKind::U8Flag)
            sent.number = 0x44;
        ByteVector encoded = EncodeAnswer(kind, sent);
        DecodedAnswer decoded = DecodeAnswer(kind, encoded);
        ASSERT_TRUE(decoded.ok);
        const AnswerValue& got = decoded.value;
        switch (kind)
        {
        case AnswerKind::None:
        case AnswerKind::Unchecked:
        case AnswerKind::ComplexPair:
            EXPECT_EQ(encoded, B({1}));
            break;
        case AnswerKind::U8:
        case AnswerKind::U32:
            EXPECT_EQ(got.number, sent.number);
            break;
        case AnswerKind::F64:
            EXPECT_EQ(got.real, 3.5);
            break;
        case AnswerKind::Text:
        case AnswerKind::Reply:
            EXPECT_EQ(got.data, sent.data);
            break;
        case AnswerKind::VisaId:
        case AnswerKind::VisaU64:
            EXPECT_EQ(got.visaStatus, sent.visaStatus);
            EXPECT_EQ(got.number, sent.number);
            break;
        case AnswerKind::VisaText:
        case AnswerKind::VisaBytes:
            EXPECT_EQ(got.visaStatus, sent.visaStatus);
            EXPECT_EQ(got.data, sent.data);
            break;
        case AnswerKind::F64Flag:
            EXPECT_EQ(got.real, 3.5);
            EXPECT_EQ(got.flag, 1);
            break;
        case AnswerKind::U32Flag:
        case AnswerKind::U8Flag:
            EXPECT_EQ(got.number, sent.number);
            EXPECT_EQ(got.flag, 1);
            break;
        case AnswerKind::TextFlag:
            EXPECT_EQ(got.data, sent.data);
            EXPECT_EQ(got.flag, 1);
            break;
        case AnswerKind::F64Pair:
            EXPECT_EQ(got.real, 3.5);
            EXPECT_EQ(got.imaginary, -0.25);
            break;
        }
        if (kind == AnswerKind::Unchecked)
            continue;
        // Binary VISA data has no terminator: any cut after the status is a shorter read.
        std::size_t shortestValid = kind == AnswerKind::VisaBytes ? 5 : encoded.size();
        for (std::size_t cut = 0; cut < shortestValid; ++cut)
            EXPECT_THROW(DecodeAnswer(kind, Bytes(encoded.data(), cut)), WireError)
                << "cut at " << cut;
    }
}

// ---- the block's operations that send one call of the table ----

namespace
{

struct WireRow
{
    std::string_view operation;
    CallId call;
    std::string_view returnType;
};

// An operation marked Call sends the call of its name (its fields are checked
// against its arguments where it is expanded), one marked Via or Flag the call
// it names; a log pair names its call.
#define VARNOCK_WIRE_ROW_Own(ret, name, call)
#define VARNOCK_WIRE_ROW_Call(ret, name, call) WireRow{#name, CallId::name, #ret},
#define VARNOCK_WIRE_ROW_Via(ret, name, call) WireRow{#name, CallId::call, #ret},
#define VARNOCK_WIRE_ROW_Flag(ret, name, call) WireRow{#name, CallId::call, #ret},
#define VARNOCK_WIRE_ROW_OF(ret, name, parameters, arguments, mode, call, callArguments)           \
    VARNOCK_WIRE_ROW_##mode(ret, name, call)
#define VARNOCK_WIRE_ROW(ret, name, parameters, arguments, block, fake, wire)                      \
    VARNOCK_WITH_WIRE_MODE(VARNOCK_WIRE_ROW_OF, ret, name, parameters, arguments, wire)
#define VARNOCK_CONSOLE_WIRE_ROW(name, printfParameters, formatIndex, firstArg, parameters,        \
                                 arguments, call)                                                  \
    VARNOCK_WIRE_ROW_Via(void, name, call)
const WireRow kWireRows[] = {VARNOCK_RUNTIME_CALLS(VARNOCK_WIRE_ROW, VARNOCK_CONSOLE_WIRE_ROW)};
#undef VARNOCK_CONSOLE_WIRE_ROW
#undef VARNOCK_WIRE_ROW
#undef VARNOCK_WIRE_ROW_OF
#undef VARNOCK_WIRE_ROW_Flag
#undef VARNOCK_WIRE_ROW_Via
#undef VARNOCK_WIRE_ROW_Call
#undef VARNOCK_WIRE_ROW_Own

// The answers a return type can be read from (RuntimeWrapperComChannel's AnswerAs;
// the flag answers for the Flag operations).
bool AnswerFits(std::string_view returnType, AnswerKind answer)
{
    static const std::vector<std::pair<std::string_view, std::vector<AnswerKind>>> kFits = {
        {"void", {AnswerKind::None}},
        {"int", {AnswerKind::U32, AnswerKind::U32Flag}},
        {"bool", {AnswerKind::U8, AnswerKind::U8Flag}},
        {"char", {AnswerKind::U8, AnswerKind::U8Flag}},
        {"unsigned char", {AnswerKind::U8, AnswerKind::U8Flag}},
        {"double", {AnswerKind::F64, AnswerKind::F64Flag}},
        {"std::string", {AnswerKind::Text}},
        {"void*", {AnswerKind::Reply}},
    };
    for (const auto& [type, kinds] : kFits)
        if (type == returnType)
            return std::find(kinds.begin(), kinds.end(), answer) != kinds.end();
    return false;
}

} // namespace

TEST(CallTable, EveryOperationThatSendsACallMatchesItsRow)
{
    ASSERT_GT(std::size(kWireRows), 80u);
    for (const WireRow& wire : kWireRows)
    {
        SCOPED_TRACE(std::string(wire.operation) + " -> " + std::string(CallName(wire.call)));
        const CallSpec* row = FindCall(static_cast<std::uint32_t>(wire.call));
        ASSERT_NE(row, nullptr) << "the call has no row in the call table";
        EXPECT_TRUE(AnswerFits(wire.returnType, row->answer))
            << wire.returnType << " from a " << AnswerKindName(row->answer) << " answer";
    }
}
