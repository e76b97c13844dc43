#include "host/BlockLibrary.h"

#include "common/platform/Platform.h"

#include <stdexcept>

namespace Tollmark::Varnock::Host
{
namespace
{

namespace Platform = Common::Platform;

void* Symbol(Platform::LibraryHandle library, const std::string& path, const char* name)
{
    void* symbol = Platform::FindSymbol(library, name);
    if (symbol == nullptr)
        throw std::runtime_error("Block library '" + path + "' exports no " + name + ": " +
                                 Platform::LastLibraryError());
    return symbol;
}

} // namespace

BlockLibrary::BlockLibrary(const std::string& path)
{
    auto* library = Platform::OpenLibraryGlobally(path);
    if (library == nullptr)
        throw std::runtime_error("Cannot load block library '" + path +
                                 "': " + Platform::LastLibraryError());
    instantiate_ =
        reinterpret_cast<InstantiateBlockFunction>(Symbol(library, path, "InstantiateBlock"));
    delete_ = reinterpret_cast<DeleteUserBlockFunction>(Symbol(library, path, "DeleteUserBlock"));
}

void BlockLibrary::Instantiate(const Common::BlockInstanceDllInfo& record) const
{
    instantiate_(&record);
}

void BlockLibrary::Delete(const std::string& instanceName) const
{
    delete_(instanceName.c_str());
}

} // namespace Tollmark::Varnock::Host
