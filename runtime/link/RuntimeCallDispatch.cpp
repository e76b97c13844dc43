// From a decoded runtime-call request to the handler method of its call and
// back to the encoded answer; the routes are expanded from the call table.

#include "runtime/link/RuntimeCallDispatch.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Tollmark::Varnock::Runtime::Link
{
namespace
{

namespace W = Tollmark::Varnock::Common::Link;
using W::AnswerKind;
using W::CallId;
using Answer = EncodedAnswer;

template <class> struct Unsupported : std::false_type
{
};

// A decoded request field as the handler method's parameter type.
template <class T> T FieldAs(const W::FieldValue& field)
{
    if constexpr (std::is_same_v<T, std::string>)
        return std::string(std::get<std::string_view>(field));
    else if constexpr (std::is_same_v<T, std::string_view>)
        return std::get<std::string_view>(field); // a view into the request message
    else if constexpr (std::is_same_v<T, RecordView>)
        return W::AsBytes(std::get<std::string_view>(field));
    else if constexpr (std::is_same_v<T, bool>)
        return std::get<std::uint8_t>(field) != 0;
    else if constexpr (std::is_same_v<T, char>)
        return static_cast<char>(std::get<std::uint8_t>(field));
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return std::get<std::uint8_t>(field);
    else if constexpr (std::is_same_v<T, int>)
        return static_cast<int>(std::get<std::uint32_t>(field));
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return std::get<std::uint32_t>(field);
    else if constexpr (std::is_same_v<T, double>)
        return std::get<double>(field);
    else if constexpr (std::is_same_v<T, std::uint64_t>)
    {
        // A u64 field, or the 8 bytes of a reply token.
        if (const auto* number = std::get_if<std::uint64_t>(&field))
            return *number;
        ReplyToken token = 0;
        std::memcpy(&token, std::get<std::string_view>(field).data(), sizeof token);
        return token;
    }
    else
        static_assert(Unsupported<T>::value, "no request field converts to this parameter type");
}

// What a handler method returns, as the members of the answer its call's
// kind uses. The value must outlive the answer's encoding (texts are views).
void Fill(W::AnswerValue& v, int value)
{
    v.number = static_cast<std::uint32_t>(value);
}
void Fill(W::AnswerValue& v, bool value)
{
    v.number = value ? 1 : 0;
}
void Fill(W::AnswerValue& v, char value)
{
    v.number = static_cast<std::uint8_t>(value);
}
void Fill(W::AnswerValue& v, std::uint8_t value)
{
    v.number = value;
}
void Fill(W::AnswerValue& v, double value)
{
    v.real = value;
}
void Fill(W::AnswerValue& v, const std::string& text)
{
    v.data = text;
}
void Fill(W::AnswerValue& v, const std::optional<RecordBytes>& record)
{
    if (!record)
        return;
    if (record->size() < W::kRecordHeaderSize ||
        W::ReadRecordSize(record->data()) != static_cast<std::int32_t>(record->size()))
        throw std::runtime_error("reply record's size field disagrees with its length");
    v.data = W::AsText(*record);
}
template <class T> void Fill(W::AnswerValue& v, const Flagged<T>& flagged)
{
    Fill(v, flagged.value);
    v.flag = flagged.flag ? 1 : 0;
}
void Fill(W::AnswerValue& v, const VisaOpened& opened)
{
    v.visaStatus = opened.status;
    v.number = static_cast<std::uint32_t>(opened.connId);
}
void Fill(W::AnswerValue& v, const VisaText& text)
{
    v.visaStatus = text.status;
    v.data = text.text;
}
void Fill(W::AnswerValue& v, const VisaAttribute& attribute)
{
    v.visaStatus = attribute.status;
    v.number = attribute.value;
}
void Fill(W::AnswerValue& v, const ComplexValue& value)
{
    v.real = value.real;
    v.imaginary = value.imaginary;
}

// The answer this dispatch encodes for a call: its kind, except that of a
// two-answer call, whose first answer goes before it.
AnswerKind EncodedKind(const W::CallSpec& row)
{
    return row.answer == AnswerKind::ComplexPair ? AnswerKind::F64Pair : row.answer;
}

template <class> struct HandlerMethod;
template <class R, class... P> struct HandlerMethod<R (RuntimeCallHandler::*)(P...)>
{
    using Result = R;
    using Parameters = std::tuple<std::remove_cvref_t<P>...>;
};

// Calls the handler method with the request's fields in order and encodes
// its result as the call's answer.
template <auto Method, std::size_t... I>
Answer Serve(RuntimeCallHandler& handler, const W::DecodedRequest& request,
             std::index_sequence<I...>)
{
    using M = HandlerMethod<decltype(Method)>;
    if (request.fields.size() != sizeof...(I))
        throw std::logic_error("runtime call " + std::string(request.row->Name()) + ": " +
                               std::to_string(request.fields.size()) + " fields for " +
                               std::to_string(sizeof...(I)) + " parameters");
    W::AnswerValue v;
    if constexpr (std::is_void_v<typename M::Result>)
    {
        (handler.*
         Method)(FieldAs<std::tuple_element_t<I, typename M::Parameters>>(request.fields[I])...);
        return W::EncodeAnswer(EncodedKind(*request.row), v);
    }
    else
    {
        auto result = (handler.*Method)(
            FieldAs<std::tuple_element_t<I, typename M::Parameters>>(request.fields[I])...);
        const AnswerKind kind = EncodedKind(*request.row);
        if constexpr (std::is_same_v<typename M::Result, VisaText>)
            if (kind == AnswerKind::VisaText || kind == AnswerKind::VisaBytes)
                return EncodedAnswer(
                    W::EncodeInstrumentAnswerInPlace(kind, result.status, std::move(result.text)));
        Fill(v, result);
        return W::EncodeAnswer(kind, v);
    }
}

using Adapter = Answer (*)(RuntimeCallHandler&, const W::DecodedRequest&);

template <auto Method> Answer Adapt(RuntimeCallHandler& handler, const W::DecodedRequest& request)
{
    using M = HandlerMethod<decltype(Method)>;
    return Serve<Method>(handler, request,
                         std::make_index_sequence<std::tuple_size_v<typename M::Parameters>>{});
}

// VisaWriteConn takes one field as two parameters: the length the block
// declared and the bytes.
template <>
Answer Adapt<&RuntimeCallHandler::VisaWriteConn>(RuntimeCallHandler& handler,
                                                 const W::DecodedRequest& request)
{
    const auto& data = std::get<W::SizedData>(request.fields.at(1));
    W::AnswerValue v;
    Fill(v, handler.VisaWriteConn(FieldAs<int>(request.fields.at(0)), data.declaredLength,
                                  data.bytes));
    return W::EncodeAnswer(request.row->answer, v);
}

struct Route
{
    CallId id;
    Adapter adapter;
};

// Every call a runtime serves, by the handler method of the same name.
#define VARNOCK_ROUTE(id, name, ...) {CallId::name, &Adapt<&RuntimeCallHandler::name>},
const Route kRoutes[] = {VARNOCK_SERVED_CALLS(VARNOCK_ROUTE)};
#undef VARNOCK_ROUTE

// Routes by id.
const std::array<Adapter, 256>& RouteTable()
{
    static const std::array<Adapter, 256> kTable = []
    {
        std::array<Adapter, 256> t{};
        for (const Route& route : kRoutes)
            t.at(static_cast<std::size_t>(route.id)) = route.adapter;
        return t;
    }();
    return kTable;
}

} // namespace

EncodedAnswer DispatchRuntimeCall(RuntimeCallHandler& handler, const W::DecodedRequest& request)
{
    auto id = static_cast<std::size_t>(request.row->id);
    Adapter adapter = id < RouteTable().size() ? RouteTable()[id] : nullptr;
    if (adapter == nullptr)
        throw CallNotServed(std::string(request.row->Name()));
    return adapter(handler, request);
}

} // namespace Tollmark::Varnock::Runtime::Link
