#pragma once
// Numbering of the runtime calls shared by the block and the runtime: every
// id of the protocol, those that no block sends included, as the one table
// (common/RuntimeCallSignatures.h) assigns them.

#include "common/RuntimeCallSignatures.h"

#include <cstdint>
#include <string_view>

namespace Tollmark::Varnock::Common::Link
{

enum class CallId : std::uint32_t
{
#define VARNOCK_CALL_ENUM(id, name, ...) name = id,
    VARNOCK_SENT_CALLS(VARNOCK_CALL_ENUM) VARNOCK_UNSENT_CALL_IDS(VARNOCK_CALL_ENUM)
#undef VARNOCK_CALL_ENUM
};

// Name of an assigned id, empty for an unassigned one.
std::string_view CallName(std::uint32_t id);
inline std::string_view CallName(CallId id)
{
    return CallName(static_cast<std::uint32_t>(id));
}

// Number of assigned ids (130).
std::size_t AssignedCallIdCount();

} // namespace Tollmark::Varnock::Common::Link
