#pragma once

// What the command line asks of the host: the block library and the
// instances with their channels and settings.

#include <cstdint>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Host
{

struct InstanceOptions
{
    std::string name;
    std::string label;
    std::string blockChannel;
    std::string runtimeChannel;
    std::uint32_t logLevel = 4;
    std::uint32_t runtimeMode = 1;
    bool emulation = false;
};

struct HostOptions
{
    std::string library;
    std::vector<InstanceOptions> instances;
};

} // namespace Tollmark::Varnock::Host
