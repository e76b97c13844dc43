#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include "common/Version.h"

#include <cstring>
#include <string>

namespace TM_B_DeviceTMAnalyzer
{
namespace Embedded
{
// Defined in the sources that the build makes from the resource files.
extern const unsigned char DefinitionDocument[];
extern const std::size_t DefinitionDocumentSize;
extern const unsigned char Picture[];
extern const std::size_t PictureSize;
extern const unsigned char Manual[];
extern const std::size_t ManualSize;
extern const unsigned char ResultTable[];
extern const std::size_t ResultTableSize;
} // namespace Embedded

namespace
{

constexpr std::size_t kVersionSize =
    std::char_traits<char>::length(Tollmark::Varnock::Common::kVersion);

struct ResourceEntry
{
    const char* type;
    int id;
    const unsigned char* data;
    const std::size_t* size;
};

const ResourceEntry kResources[] = {
    {kBlockResourceDefinitionType, kBlockResourceDefinitionId, Embedded::DefinitionDocument,
     &Embedded::DefinitionDocumentSize},
    {kBlockResourcePictureType, kBlockResourcePictureId, Embedded::Picture, &Embedded::PictureSize},
    {kBlockResourceManualType, kBlockResourceManualId, Embedded::Manual, &Embedded::ManualSize},
    {kBlockResourceResultTableType, kBlockResourceResultTableId, Embedded::ResultTable,
     &Embedded::ResultTableSize},
    {kBlockResourceVersionType, kBlockResourceVersionId,
     reinterpret_cast<const unsigned char*>(Tollmark::Varnock::Common::kVersion), &kVersionSize},
};

} // namespace

std::string_view BlockDefinitionDocument()
{
    return {reinterpret_cast<const char*>(Embedded::DefinitionDocument),
            Embedded::DefinitionDocumentSize};
}

std::span<const unsigned char> BlockPicture()
{
    return {Embedded::Picture, Embedded::PictureSize};
}

std::span<const unsigned char> BlockManual()
{
    return {Embedded::Manual, Embedded::ManualSize};
}

std::string_view BlockResultTable()
{
    return {reinterpret_cast<const char*>(Embedded::ResultTable), Embedded::ResultTableSize};
}

} // namespace TM_B_DeviceTMAnalyzer

extern "C" int GetBlockResource(const char* type, int id, const void** data, std::size_t* size)
{
    if (type == nullptr || data == nullptr || size == nullptr)
        return -1;
    for (const auto& entry : TM_B_DeviceTMAnalyzer::kResources)
    {
        if (entry.id == id && std::strcmp(entry.type, type) == 0)
        {
            *data = entry.data;
            *size = *entry.size;
            return 0;
        }
    }
    return -1;
}
