// What a run records of its setup besides the database row: the generator
// settings, path tables and limits of its procedure (setup.json) and the
// versions of the software it runs with.
#pragma once

#include "runtime/procedure/Procedure.h"
#include "runtime/results/RunSetup.h"

#include <filesystem>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// The generator settings in force at the start (the procedure's, the
// definition document's defaults for the rest), the generator steps, the
// paths with their ranges and the limits.
RunSetup SetupOf(const Procedure& procedure, const BlockCatalogue& catalogue);

// setup.json and instruments.json in the run folder, for the report; they
// answer why a file could not be written ("" when it was): a run goes on
// without them.
std::string RecordSetup(const std::filesystem::path& runFolder, const Procedure& procedure,
                        const BlockCatalogue& catalogue);
std::string RecordInstruments(const std::filesystem::path& runFolder,
                              const std::vector<InstrumentIdentity>& instruments);

// "varnock-run 1.0.0, B_DeviceTMAnalyzer 1.0.0, analyzer-sim 1.0.0": the
// runtime's own, the block library's as it states it, and the simulator's
// as its --version says (only when the procedure uses it).
std::string RunVersions(const std::string& runtime, const Procedure& procedure,
                        const BlockCatalogue& catalogue,
                        const std::filesystem::path& programFolder);

} // namespace Tollmark::Varnock::Runtime
