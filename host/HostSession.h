#pragma once

// The host's one session, from the instances' creation to "stop".

#include "host/BlockLibrary.h"
#include "host/HostOptions.h"

#include <chrono>
#include <istream>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Host
{

// One run of the host: creates the instances, announces "ready", serves the
// commands on standard input and stops the instances on "stop".
class HostSession
{
public:
    static constexpr std::chrono::seconds kStopTimeLimit{10};

    HostSession(const BlockLibrary& library, HostOptions options);

    // Returns the exit status, or ends the process at once where waiting or
    // destroying would be wrong (an instance that cannot be created, the
    // runtime gone, a stop that does not finish).
    int Run(std::istream& commands);

private:
    void CreateInstances();
    int StopInstances();

    const BlockLibrary& library_;
    const HostOptions options_;
    std::vector<std::string> created_;
};

} // namespace Tollmark::Varnock::Host
