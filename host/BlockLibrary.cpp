// The host's one place that talks to the loader. The platform layer's
// LoadLibrary keeps a library's symbols local; the host needs them global.

#include "host/BlockLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace Tollmark::Varnock::Host
{
namespace
{

std::string LoaderText()
{
    const char* text = ::dlerror();
    return text == nullptr ? "unknown loader error" : text;
}

void* Symbol(void* library, const std::string& path, const char* name)
{
    ::dlerror();
    void* symbol = ::dlsym(library, name);
    if (symbol == nullptr)
        throw std::runtime_error("Block library '" + path + "' exports no " + name + ": " +
                                 LoaderText());
    return symbol;
}

} // namespace

BlockLibrary::BlockLibrary(const std::string& path)
{
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr)
        throw std::runtime_error("Cannot load block library '" + path + "': " + LoaderText());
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
