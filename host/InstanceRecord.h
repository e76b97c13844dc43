#pragma once

// Making the packed record that describes an instance to its block.

#include "common/BlockInstanceDllInfo.h"
#include "host/HostOptions.h"

#include <string>

namespace Tollmark::Varnock::Host
{

// Longest text a 64-byte field of the instance record holds with its NUL.
constexpr std::size_t kMaxRecordNameBytes = Common::kBlockInstanceNameLength - 1;

// The block type name of a library: its file name without the suffix.
std::string BlockTypeNameOf(const std::string& libraryPath);

// The record InstantiateBlock receives for one instance: zero-filled, texts
// NUL-terminated (their lengths are checked on the command line), no
// ready-made runtime wrapper.
Common::BlockInstanceDllInfo MakeInstanceRecord(const InstanceOptions& instance,
                                                const std::string& blockTypeName);

} // namespace Tollmark::Varnock::Host
