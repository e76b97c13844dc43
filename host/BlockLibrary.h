#pragma once

// The block library the host loads and the entry points it calls.

#include "common/BlockInstanceDllInfo.h"

#include <string>

namespace Tollmark::Varnock::Host
{

// The block library and the two entry points the host calls. Loaded with
// every symbol resolved at once and made global, so that what it loads in
// turn (the channel library) and other modules see its exported symbols.
// Never unloaded: instances may outlive the host's own wish to stop.
class BlockLibrary
{
public:
    // Throws std::runtime_error with the loader's text.
    explicit BlockLibrary(const std::string& path);

    // Both let through whatever the block raises.
    void Instantiate(const Common::BlockInstanceDllInfo& record) const;
    void Delete(const std::string& instanceName) const;

private:
    using InstantiateBlockFunction = void (*)(const Common::BlockInstanceDllInfo*);
    using DeleteUserBlockFunction = void (*)(const char*);

    InstantiateBlockFunction instantiate_ = nullptr;
    DeleteUserBlockFunction delete_ = nullptr;
};

} // namespace Tollmark::Varnock::Host
