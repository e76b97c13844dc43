// Finding block libraries in the allowed folders and reading each one's
// definition document once.
#include "runtime/BlockLibraries.h"

#include "common/platform/Platform.h"
#include "runtime/procedure/Procedure.h"

#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{

namespace Platform = Tollmark::Varnock::Common::Platform;

BlockLibraries::BlockLibraries(std::vector<std::filesystem::path> folders)
    : folders_(std::move(folders))
{
}

std::filesystem::path BlockLibraries::Find(const std::string& type) const
{
    if (!IsPlainTypeName(type))
        throw std::runtime_error("\"" + type +
                                 "\" is not a plain name (letters, digits and _ only)");
    std::string searched;
    for (const auto& folder : folders_)
    {
        const auto path = folder / (type + Platform::SharedLibrarySuffix());
        if (std::filesystem::is_regular_file(path))
            return path;
        searched += (searched.empty() ? "" : ", ") + path.string();
    }
    throw std::runtime_error("block library " + searched + " not found");
}

const BlockCatalogue& BlockLibraries::Catalogue(const std::string& type)
{
    if (const auto found = catalogues_.find(type); found != catalogues_.end())
        return found->second;
    return catalogues_.emplace(type, ReadLibrary(Find(type))).first->second;
}

BlockCatalogue BlockLibraries::ReadLibrary(const std::filesystem::path& library)
{
    if (!std::filesystem::is_regular_file(library))
        throw std::runtime_error("block library " + library.string() + " not found");
    auto* handle = Platform::OpenLibrary(library.string());
    if (!handle)
        throw std::runtime_error("block library " + library.string() +
                                 " cannot be loaded: " + Platform::LastLibraryError());
    using GetResource = int (*)(const char*, int, const void**, std::size_t*);
    const auto get =
        reinterpret_cast<GetResource>(Platform::FindSymbol(handle, "GetBlockResource"));
    const void* data = nullptr;
    std::size_t size = 0;
    if (!get || get("BDF", 101, &data, &size) != 0)
    {
        Platform::CloseLibrary(handle);
        throw std::runtime_error("block library " + library.string() +
                                 " has no definition document");
    }
    const std::string document(static_cast<const char*>(data), size);
    // The result table is optional: without it no unit is known before the run.
    std::string units;
    if (get("UNT", 104, &data, &size) == 0)
        units.assign(static_cast<const char*>(data), size);
    std::string version; // the library's release, for the run's record
    if (get("VER", 105, &data, &size) == 0 && size < 64)
        version.assign(static_cast<const char*>(data), size);
    Platform::CloseLibrary(handle);
    auto catalogue = BlockCatalogue::Parse(document);
    try
    {
        catalogue.SetUnits(ResultUnits::Parse(units));
        catalogue.SetLibraryVersion(version);
    }
    catch (const CatalogueError& e)
    {
        throw std::runtime_error("block library " + library.string() + ": " + e.what());
    }
    return catalogue;
}

} // namespace Tollmark::Varnock::Runtime
