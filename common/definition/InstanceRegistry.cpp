// The block instances of a library by name.
#include "common/definition/InstanceRegistry.h"

#include "common/IVarnockCallback.h"

namespace Tollmark::Varnock::Common
{

InstanceRegistry::Instance* InstanceRegistry::Release(const std::string& name)
{
    auto found = instances_.find(name);
    if (found == instances_.end())
        // The same error the bounds-checked look-up raises.
        (void)instances_.at(name);
    Instance* instance = found->second;
    instances_.erase(found);
    return instance;
}

void InstanceRegistry::Destroy(const std::string& name)
{
    // Forget the name first so that a destructor that fails leaves no
    // dangling entry behind.
    delete Release(name);
}

InstanceRegistry& Registry()
{
    // Destroyed when the library is unloaded; the instances still listed
    // are not (the map holds plain pointers).
    static InstanceRegistry registry;
    return registry;
}

} // namespace Tollmark::Varnock::Common
