// The analyzer-sim a run starts for its sim resources.
#pragma once

#include "runtime/Console.h"
#include "runtime/procedure/Procedure.h"
#include "toolkit/platform/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// analyzer-sim started for one run on free loopback ports, the raw socket
// and HiSLIP; stopped with the run. Its listening line tells which
// transports it serves.
class SimulatorProcess
{
public:
    // Starts the simulator and returns at once; WaitListening waits for it.
    static std::unique_ptr<SimulatorProcess> Launch(const std::filesystem::path& program,
                                                    const SimulatorSettings& settings,
                                                    const std::filesystem::path& storage,
                                                    Console& console);
    // Until the simulator listens (15 s at most); throws when it does not,
    // at once when it ends first.
    void WaitListening();
    // Launch and WaitListening.
    static std::unique_ptr<SimulatorProcess> Start(const std::filesystem::path& program,
                                                   const SimulatorSettings& settings,
                                                   const std::filesystem::path& storage,
                                                   Console& console);
    ~SimulatorProcess();

    int RawPort() const { return rawPort_; }
    std::optional<int> HislipPort() const { return hislipPort_; }

    // The VISA resource that `sim`, `sim-raw` or `sim-hislip` (with an
    // optional "/N" timeout suffix) stands for; `sim` is HiSLIP when the
    // simulator speaks it. Returns nullopt when `value` names none of them.
    std::optional<std::string> ResourceFor(const std::string& value) const;

private:
    struct Listening;
    SimulatorProcess() = default;
    Console* console_ = nullptr;
    std::shared_ptr<Listening> listening_;
    std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ChildProcess> child_;
    int rawPort_ = 0;
    std::optional<int> hislipPort_;
};

} // namespace Tollmark::Varnock::Runtime
