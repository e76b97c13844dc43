// Where varnock-run finds block libraries and their catalogues.
#pragma once

#include "runtime/procedure/BlockCatalogue.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// Where block libraries are found: the runtime's own folder first, then the
// folders the user names (--library-dir), in that order. A type is a plain
// name; nothing outside these folders is ever loaded. Reading a library's
// definition document loads that one library (its document is a resource
// only the library itself hands out); no function of it is called besides.
class BlockLibraries
{
public:
    explicit BlockLibraries(std::vector<std::filesystem::path> folders);

    // The library file of a type; throws std::runtime_error naming the
    // folders searched when there is none.
    std::filesystem::path Find(const std::string& type) const;
    // The catalogue of a type, read once.
    const BlockCatalogue& Catalogue(const std::string& type);
    // The catalogue of a library file the user names directly.
    static BlockCatalogue ReadLibrary(const std::filesystem::path& library);

private:
    std::vector<std::filesystem::path> folders_;
    std::map<std::string, BlockCatalogue> catalogues_;
};

} // namespace Tollmark::Varnock::Runtime
