// Feeds arbitrary text to the reader of a run folder's setup.json and
// instruments.json (the part before the first NUL byte is the one, the rest
// the other): a damaged or hostile file leaves its part empty and never
// escapes as an exception.

#include "fuzz/support/ScratchFolder.h"
#include "runtime/results/RunSetup.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tollmark::Varnock::Runtime;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cut = text.find('\0');
    Tollmark::Varnock::Fuzz::WriteScratchFile(kSetupFile, text.substr(0, cut));
    Tollmark::Varnock::Fuzz::WriteScratchFile(kInstrumentsFile, cut == std::string_view::npos
                                                                    ? std::string_view()
                                                                    : text.substr(cut + 1));
    (void)ReadRunSetup(Tollmark::Varnock::Fuzz::ScratchFolder());
    return 0;
}
