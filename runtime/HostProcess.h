#pragma once

#include "common/platform/ChildProcess.h"
#include "runtime/Console.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Varnock::Runtime
{

struct HostInstance
{
    std::string name;
    std::string label;
    std::string blockChannel;
    std::string runtimeChannel;
    int logLevel = 3;
    bool emulation = false;
};

// VarnockBlockSurrogate with one block library and its instances. Its
// standard output and error go to the console for the whole run.
class HostProcess
{
public:
    // Returns once the host has printed "ready"; throws with the host's
    // error text when it ends first or stays silent too long.
    static std::unique_ptr<HostProcess> Start(const std::filesystem::path& program,
                                              const std::filesystem::path& library,
                                              const std::vector<HostInstance>& instances,
                                              Console& console);
    ~HostProcess();

    // Sends "stop" and waits for the host to delete its blocks and end;
    // returns its exit status (4: its stop did not finish; -1: it had to be killed).
    int Stop();
    void Kill();
    bool Running();

private:
    HostProcess() = default;
    std::unique_ptr<Tollmark::Varnock::Common::Platform::ChildProcess> child_;
};

} // namespace Varnock::Runtime
