// Feeds arbitrary bytes to a session of the simulated analyzer, in two
// chunks split where the first byte says, so framing across reads is covered
// as well as parsing and execution (mass memory lands in a temporary folder).

#include "sim/model/Instrument.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace
{
Tollmark::Varnock::Sim::Instrument& SharedInstrument()
{
    static Tollmark::Varnock::Sim::Instrument* in = []
    {
        std::string dir = (std::filesystem::temp_directory_path() / "sim-fuzz-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr)
            std::abort();
        static const std::string kStorage = dir;
        std::atexit(
            []
            {
                std::error_code ec;
                std::filesystem::remove_all(kStorage, ec);
            });
        Tollmark::Varnock::Sim::InstrumentConfig config;
        config.storage = dir;
        return new Tollmark::Varnock::Sim::Instrument(config);
    }();
    return *in;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    auto session = SharedInstrument().NewSession();
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    session->Feed(bytes.substr(0, split));
    session->Feed(bytes.substr(split));
    session->Feed("\n");
    return 0;
}
