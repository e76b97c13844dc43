// The definition document, the instrument picture, the block manual and the
// result table, built into the block library (varnock_add_block_library), and
// the lookup through which the host reads them.
#pragma once

#include "common/definition/BlockResource.h"

#include <cstddef>
#include <span>
#include <string_view>

// Resource types and ids the host asks for: ("BDF", 101) the definition
// document (UTF-8 with byte-order mark, CRLF), ("IMG", 102) the JPEG picture,
// ("PDF", 103) the manual, ("UNT", 104) the result table: every result the
// block logs with its kind, unit and the functions that log it, one a line of
// tab-separated fields; ("VER", 105) the library's release ("1.0.0", no
// terminator).
inline constexpr const char* kBlockResourceDefinitionType =
    Tollmark::Varnock::Common::kDefinitionDocumentResourceType;
inline constexpr int kBlockResourceDefinitionId =
    Tollmark::Varnock::Common::kDefinitionDocumentResourceId;
inline constexpr const char* kBlockResourcePictureType =
    Tollmark::Varnock::Common::kPictureResourceType;
inline constexpr int kBlockResourcePictureId = Tollmark::Varnock::Common::kPictureResourceId;
inline constexpr const char* kBlockResourceManualType =
    Tollmark::Varnock::Common::kManualResourceType;
inline constexpr int kBlockResourceManualId = Tollmark::Varnock::Common::kManualResourceId;
inline constexpr const char* kBlockResourceResultTableType = "UNT";
inline constexpr int kBlockResourceResultTableId = 104;
inline constexpr const char* kBlockResourceVersionType = "VER";
inline constexpr int kBlockResourceVersionId = 105;

namespace TM_B_DeviceTMAnalyzer
{

// The bytes of one of the library's own resources; empty when it has none.
inline std::span<const unsigned char> BlockResourceBytes(const char* type, int id)
{
    const void* data = nullptr;
    std::size_t size = 0;
    if (GetBlockResource(type, id, &data, &size) != 0)
        return {};
    return {static_cast<const unsigned char*>(data), size};
}

inline std::string_view BlockResourceText(const char* type, int id)
{
    const auto bytes = BlockResourceBytes(type, id);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The definition document exactly as stored, byte-order mark included
// (pugixml and most XML readers skip it).
inline std::string_view BlockDefinitionDocument()
{
    return BlockResourceText(kBlockResourceDefinitionType, kBlockResourceDefinitionId);
}

inline std::span<const unsigned char> BlockPicture()
{
    return BlockResourceBytes(kBlockResourcePictureType, kBlockResourcePictureId);
}

inline std::span<const unsigned char> BlockManual()
{
    return BlockResourceBytes(kBlockResourceManualType, kBlockResourceManualId);
}

inline std::string_view BlockResultTable()
{
    return BlockResourceText(kBlockResourceResultTableType, kBlockResourceResultTableId);
}

} // namespace TM_B_DeviceTMAnalyzer
