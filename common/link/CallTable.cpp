// The codec's call table, expanded from the one table of the runtime calls:
// the name of every id and the framing of every call a block sends, in id order.

#include "common/link/CallTable.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tollmark::Varnock::Common::Link
{
namespace
{

constexpr std::pair<CallId, std::string_view> kNames[] = {
#define VARNOCK_CALL_NAME(id, name, ...) {CallId::name, #name},
    VARNOCK_SENT_CALLS(VARNOCK_CALL_NAME) VARNOCK_UNSENT_CALL_IDS(VARNOCK_CALL_NAME)
#undef VARNOCK_CALL_NAME
};

// The framing of a row's fields (a SizedLength is part of the Sized field after it).
template <class... Field> constexpr CallSpec Row(CallId id, FieldList<Field...>, AnswerKind answer)
{
    static_assert(sizeof...(Field) <= kMaxCallFields + 1, "a call has at most 7 fields");
    CallSpec row{id, {}, 0, answer};
    [[maybe_unused]] auto add = [&row]<class F>(F)
    {
        if constexpr (F::kOnWire)
            row.fieldStorage[row.fieldCount++] = F::kind;
    };
    (add(Field{}), ...);
    return row;
}

constexpr auto MakeTable()
{
    std::array rows{
#define VARNOCK_CALL_ROW(id, name, service, fields, answer, ...)                                   \
    Row(CallId::name, CallRows::name::Fields{}, AnswerType::answer::kind),
        VARNOCK_SENT_CALLS(VARNOCK_CALL_ROW)
#undef VARNOCK_CALL_ROW
    };
    std::sort(rows.begin(), rows.end(),
              [](const CallSpec& a, const CallSpec& b) { return a.id < b.id; });
    return rows;
}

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
