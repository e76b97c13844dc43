// The definition document, the instrument picture and the block manual, built
// into the block library, and the lookup through which the host reads them.
#pragma once

#include "common/Export.h"

#include <cstddef>
#include <span>
#include <string_view>

// Resource types and ids the host asks for.
inline constexpr const char* kBlockResourceDefinitionType = "BDF";
inline constexpr int kBlockResourceDefinitionId = 101;
inline constexpr const char* kBlockResourcePictureType = "IMG";
inline constexpr int kBlockResourcePictureId = 102;
inline constexpr const char* kBlockResourceManualType = "PDF";
inline constexpr int kBlockResourceManualId = 103;
inline constexpr const char* kBlockResourceResultTableType = "UNT";
inline constexpr int kBlockResourceResultTableId = 104;
inline constexpr const char* kBlockResourceVersionType = "VER";
inline constexpr int kBlockResourceVersionId = 105;

// Sets *data and *size to the bytes of resource (type, id) and returns 0:
// ("BDF", 101) the definition document (UTF-8 with byte-order mark, CRLF),
// ("IMG", 102) the JPEG picture, ("PDF", 103) the manual, ("UNT", 104) the
// result table: every result the block logs with its kind, unit and the
// functions that log it, one a line of tab-separated fields; ("VER", 105)
// the library's release ("1.0.0", no terminator).
// Returns -1 and leaves *data and *size alone for any other type or id and
// for a null argument. The bytes live as long as the library is loaded.
extern "C" VARNOCK_EXPORT int GetBlockResource(const char* type, int id, const void** data,
                                               std::size_t* size);

namespace TM_B_DeviceTMAnalyzer
{

// The definition document exactly as stored, byte-order mark included
// (pugixml and most XML readers skip it).
std::string_view BlockDefinitionDocument();
std::span<const unsigned char> BlockPicture();
std::span<const unsigned char> BlockManual();
std::string_view BlockResultTable();

} // namespace TM_B_DeviceTMAnalyzer
