// The resources a block library carries (its definition document, picture,
// manual, ...) and the exported lookup through which the host and the runtime
// read them. varnock_add_block_library builds the table and the lookup into
// every block library from the files it is given.
#pragma once

#include "common/Export.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace Tollmark::Varnock::Common
{

// Resource types and ids the host and the runtime ask for.
inline constexpr const char* kDefinitionDocumentResourceType = "BDF";
inline constexpr int kDefinitionDocumentResourceId = 101;
inline constexpr const char* kPictureResourceType = "IMG";
inline constexpr int kPictureResourceId = 102;
inline constexpr const char* kManualResourceType = "PDF";
inline constexpr int kManualResourceId = 103;

struct BlockResource
{
    const char* type;
    int id;
    const unsigned char* data;
    const std::size_t* size;
};

// The lookup behind GetBlockResource: 0 and the bytes of (type, id), or -1
// with *data and *size left alone for anything else and for a null argument.
inline int FindBlockResource(std::span<const BlockResource> resources, const char* type, int id,
                             const void** data, std::size_t* size)
{
    if (type == nullptr || data == nullptr || size == nullptr)
        return -1;
    for (const BlockResource& resource : resources)
    {
        if (resource.id == id && std::strcmp(resource.type, type) == 0)
        {
            *data = resource.data;
            *size = *resource.size;
            return 0;
        }
    }
    return -1;
}

} // namespace Tollmark::Varnock::Common

// Sets *data and *size to the bytes of resource (type, id) and returns 0;
// returns -1 and leaves *data and *size alone for any other type or id and
// for a null argument. The bytes live as long as the library is loaded. A
// text resource is followed by one NUL byte that *size does not count.
extern "C" VARNOCK_EXPORT int GetBlockResource(const char* type, int id, const void** data,
                                               std::size_t* size);
