// Feeds arbitrary YAML to the simulator's configuration reader; a file it
// accepts has its faults installed in an instrument of its own.

#include "fuzz/support/ScratchFolder.h"
#include "sim/app/SimOptions.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = Tollmark::Varnock::Fuzz::WriteScratchFile(
        "sim.yaml", std::string_view(reinterpret_cast<const char*>(data), size));
    Tollmark::Varnock::Sim::SimOptions options;
    try
    {
        Tollmark::Varnock::Sim::LoadConfigFile(file.string(), options);
        if (options.faults.empty())
            return 0;
        // The file may name any storage folder: the instrument keeps to the scratch one.
        Tollmark::Varnock::Sim::InstrumentConfig config;
        config.storage = Tollmark::Varnock::Fuzz::ScratchFolder() / "storage";
        Tollmark::Varnock::Sim::Instrument instrument(config);
        Tollmark::Varnock::Sim::ApplyFaults(instrument, options);
    }
    catch (const std::runtime_error&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    return 0;
}
