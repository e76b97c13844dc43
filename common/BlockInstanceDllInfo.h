#pragma once

// The packed record through which the host describes a block instance to
// InstantiateBlock.

#include <cstddef>
#include <cstdint>

namespace Tollmark::Varnock::Common
{

class IRuntimeWrapper;

constexpr std::size_t kBlockInstanceNameLength = 64;

// Description of one block instance as the host hands it to InstantiateBlock.
// Packed, 341 bytes, the wrapper pointer at the odd offset 333: copy fields
// out with memcpy (or by value) rather than taking their addresses.
#pragma pack(push, 1)
struct BlockInstanceDllInfo
{
    char blockName[kBlockInstanceNameLength];
    char blockLabel[kBlockInstanceNameLength];
    char blockTypeName[kBlockInstanceNameLength];
    char blockChannelName[kBlockInstanceNameLength];
    char runtimeChannelName[kBlockInstanceNameLength];
    std::uint32_t blockLogLevel;
    std::uint32_t unusedWord;
    std::uint32_t runtimeMode;
    std::uint8_t emulationMode;
    IRuntimeWrapper* runtimeWrapper;
};
#pragma pack(pop)

static_assert(sizeof(BlockInstanceDllInfo) == 341);
static_assert(offsetof(BlockInstanceDllInfo, blockName) == 0);
static_assert(offsetof(BlockInstanceDllInfo, blockLabel) == 64);
static_assert(offsetof(BlockInstanceDllInfo, blockTypeName) == 128);
static_assert(offsetof(BlockInstanceDllInfo, blockChannelName) == 192);
static_assert(offsetof(BlockInstanceDllInfo, runtimeChannelName) == 256);
static_assert(offsetof(BlockInstanceDllInfo, blockLogLevel) == 320);
static_assert(offsetof(BlockInstanceDllInfo, unusedWord) == 324);
static_assert(offsetof(BlockInstanceDllInfo, runtimeMode) == 328);
static_assert(offsetof(BlockInstanceDllInfo, emulationMode) == 332);
static_assert(offsetof(BlockInstanceDllInfo, runtimeWrapper) == 333);
static_assert(sizeof(IRuntimeWrapper*) == 8);

} // namespace Tollmark::Varnock::Common
