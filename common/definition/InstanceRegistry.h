#pragma once

// The registry of a block library's instances, which its entry points guard.

#include <string>
#include <unordered_map>

namespace Tollmark::Varnock::Common
{
namespace Internal
{
class IVarnockCallback;
}

// The block instances of this library by name. Names are exact byte strings
// (case-sensitive, untrimmed). The registry refers to instances but does not
// own them: only DeleteUserBlock destroys one. It has no lock: the entry
// points guard every use of it (BlockEntryPoints.cpp).
class InstanceRegistry
{
public:
    using Instance = Internal::IVarnockCallback;

    bool Contains(const std::string& name) const { return instances_.count(name) != 0; }

    // Registers instance under name unless the name is taken; answers
    // whether it was registered.
    bool Insert(const std::string& name, Instance* instance)
    {
        return instances_.emplace(name, instance).second;
    }

    // The instance of a registered name; std::out_of_range otherwise.
    Instance* At(const std::string& name) const { return instances_.at(name); }

    // Destroys the instance of a registered name and forgets the name;
    // std::out_of_range (and nothing changed) for an unknown name.
    void Destroy(const std::string& name);

    // Forgets the name and hands its instance to the caller, who destroys it;
    // std::out_of_range (and nothing changed) for an unknown name.
    Instance* Release(const std::string& name);

    std::size_t Size() const { return instances_.size(); }

private:
    std::unordered_map<std::string, Instance*> instances_;
};

// The library's one registry.
InstanceRegistry& Registry();

} // namespace Tollmark::Varnock::Common
