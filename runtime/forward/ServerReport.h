#pragma once

// Writing report.html for a run kept on a results server.

#include <cstdint>
#include <filesystem>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// Writes FOLDER/report.html for run `runId` of a results server: the run is
// copied into a temporary station database, from which the station's own
// report is rendered; the copy is removed afterwards.
void WriteServerReport(const std::string& url, std::int64_t runId,
                       const std::filesystem::path& folder);

} // namespace Tollmark::Varnock::Runtime
