// Feeds arbitrary YAML to the procedure reader against the analyzer block's
// own definition document, then walks the expanded plan. The plan's caps are
// lowered so that one input stays fast; the caps themselves are what is
// fuzzed, not their size.

#include "fuzz/support/ScratchFolder.h"
#include "runtime/procedure/Procedure.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>

#ifndef VARNOCK_ANALYZER_DOCUMENT
#error "VARNOCK_ANALYZER_DOCUMENT names the analyzer block's definition document"
#endif

namespace
{
const Tollmark::Varnock::Runtime::BlockCatalogue& AnalyzerCatalogue()
{
    static const auto kCatalogue = []
    {
        std::ifstream in(VARNOCK_ANALYZER_DOCUMENT, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return Tollmark::Varnock::Runtime::BlockCatalogue::Parse(text.str());
    }();
    return kCatalogue;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Tollmark::Varnock::Runtime;
    const auto file = Tollmark::Varnock::Fuzz::WriteScratchFile(
        "procedure.yaml", std::string_view(reinterpret_cast<const char*>(data), size));
    PlanLimits limits;
    limits.maxSteps = 20'000;
    limits.maxMemoryBytes = 8u << 20;
    try
    {
        const auto procedure = LoadProcedure(
            file,
            [](const std::string& type) -> const BlockCatalogue&
            {
                if (type != AnalyzerCatalogue().BlockType())
                    throw CatalogueError("library " + type + ".so not found");
                return AnalyzerCatalogue();
            },
            {}, 1, limits);
        std::uint64_t steps = 0;
        procedure.plan.ForEach([&](const PlannedStep&) { return ++steps < 2 * limits.maxSteps; });
        if (steps != procedure.plan.StepCount())
            __builtin_trap(); // the walk and the count disagree
    }
    catch (const ProcedureError&)
    {
    }
    return 0;
}
