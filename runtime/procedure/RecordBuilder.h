#pragma once
// Message records built from and read by a block function's parameter rules:
// the generator stand-in's replies and the records a procedure sends.

#include "common/link/RecordHeader.h"
#include "runtime/procedure/BlockCatalogue.h"
#include "runtime/procedure/Procedure.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

using Common::Link::kRecordHeaderSize;

// A message record as the block reads it: the 25-byte header with the call
// context, then the fields packed in record order, little-endian.
std::vector<std::uint8_t>
BuildRecord(const std::vector<ParameterRule>& fields,
            const std::vector<std::pair<std::string, std::string>>& values,
            const CallContext& context);

// The fields of a record, decoded by their rules; a record shorter than its
// fields yields the fields that fit.
std::vector<std::pair<std::string, std::string>>
ReadRecord(const std::vector<ParameterRule>& fields, const std::uint8_t* record, std::size_t size);

} // namespace Tollmark::Varnock::Runtime
