#include "common/link/CallTable.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace Tollmark::Varnock::Common::Link
{
namespace
{

constexpr std::pair<CallId, std::string_view> kNames[] = {
#define VARNOCK_CALL_NAME(name, id) {CallId::name, #name},
    VARNOCK_RUNTIME_CALL_IDS(VARNOCK_CALL_NAME)
#undef VARNOCK_CALL_NAME
};

using F = FieldKind;
using A = AnswerKind;

constexpr CallSpec Row(CallId id, std::initializer_list<FieldKind> fields, AnswerKind answer)
{
    CallSpec row{id, {}, static_cast<std::uint8_t>(fields.size()), answer};
    std::size_t i = 0;
    for (FieldKind f : fields)
        row.fieldStorage[i++] = f;
    return row;
}

// The result fields of the four result forms: name, kind, tag, header, unit.
#define VARNOCK_RESULT_FIELDS F::Name, F::U32, F::Tag, F::Text, F::Text

constexpr auto MakeTable()
{
    std::array rows{
#define VARNOCK_CALL_FIELDS(...) __VA_ARGS__
#define VARNOCK_CALL_ROW(name, fields, answer, served)                                             \
    Row(CallId::name, {VARNOCK_CALL_FIELDS fields}, A::answer),
        VARNOCK_RUNTIME_CALL_ROWS(VARNOCK_CALL_ROW)
#undef VARNOCK_CALL_ROW
#undef VARNOCK_CALL_FIELDS
    };
    std::sort(rows.begin(), rows.end(),
              [](const CallSpec& a, const CallSpec& b) { return a.id < b.id; });
    return rows;
}

#undef VARNOCK_RESULT_FIELDS

constexpr auto kCalls = MakeTable();

static_assert(std::adjacent_find(kCalls.begin(), kCalls.end(),
                                 [](const CallSpec& a, const CallSpec& b)
                                 { return a.id == b.id; }) == kCalls.end(),
              "every call appears once");

} // namespace

std::string_view CallName(std::uint32_t id)
{
    for (const auto& [callId, name] : kNames)
        if (static_cast<std::uint32_t>(callId) == id)
            return name;
    return {};
}

std::size_t AssignedCallIdCount()
{
    return std::size(kNames);
}

std::span<const CallSpec> RuntimeCalls()
{
    return kCalls;
}

const CallSpec* FindCall(std::uint32_t id)
{
    auto it = std::lower_bound(kCalls.begin(), kCalls.end(), id,
                               [](const CallSpec& row, std::uint32_t v)
                               { return static_cast<std::uint32_t>(row.id) < v; });
    if (it == kCalls.end() || static_cast<std::uint32_t>(it->id) != id)
        return nullptr;
    return &*it;
}

const CallSpec& CallSpecOf(CallId id)
{
    if (const CallSpec* row = FindCall(static_cast<std::uint32_t>(id)))
        return *row;
    throw std::logic_error("runtime call " + std::string(CallName(id)) + " is not sent by a block");
}

} // namespace Tollmark::Varnock::Common::Link
