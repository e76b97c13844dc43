// Loading the block library (after the channel library beside the host) and
// finding its entry points, with the texts a user sees when one is missing.
#include "host/BlockLibrary.h"

#include "common/ComChannelApi.h"
#include "common/platform/Platform.h"
#include "toolkit/platform/ChildProcess.h"

#include <filesystem>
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

// The channel library beside the host, loaded before the block: the block
// then finds it by its file name (the loaded library's SONAME) wherever the
// block library itself lies. Never unloaded. Without one beside the host the
// block's own lookup says what is missing.
void LoadChannelLibraryBesideHost()
{
    const auto channelLibrary =
        std::filesystem::path(Toolkit::Platform::CurrentExecutablePath()).parent_path() /
        (std::string(Common::ComChannel::kChannelLibraryBaseName) +
         Platform::SharedLibrarySuffix());
    if (!std::filesystem::exists(channelLibrary))
        return;
    if (Platform::OpenLibrary(channelLibrary.string()) == nullptr)
        throw std::runtime_error("Cannot load the channel library '" + channelLibrary.string() +
                                 "': " + Platform::LastLibraryError());
}

} // namespace

BlockLibrary::BlockLibrary(const std::string& path)
{
    LoadChannelLibraryBesideHost();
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
