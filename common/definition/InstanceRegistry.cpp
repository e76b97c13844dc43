#include "common/definition/InstanceRegistry.h"

#include "common/IVarnockCallback.h"

namespace Tollmark::Varnock::Common
{

void InstanceRegistry::Destroy(const std::string& name)
{
    auto found = instances.find(name);
    if (found == instances.end())
        // The same error the bounds-checked look-up raises.
        (void)instances.at(name);
    Instance* instance = found->second;
    // Forget the name first so that a destructor that fails leaves no
    // dangling entry behind.
    instances.erase(found);
    delete instance;
}

InstanceRegistry& Registry()
{
    // Destroyed when the library is unloaded; the instances still listed
    // are not (the map holds plain pointers).
    static InstanceRegistry registry;
    return registry;
}

} // namespace Tollmark::Varnock::Common
