// A station file: the station's name and its results server.
#pragma once

#include <filesystem>
#include <string>

namespace Tollmark::Varnock::Runtime
{

// What a station file says about the station it lies on (YAML):
//   station: bench-7
//   results-server: postgresql://varnock_station@dbhost/varnock
struct StationFile
{
    std::string station;
    std::string resultsServer;
};

// Reads a station file; throws with the file and the reason on anything
// it does not know.
StationFile ReadStationFile(const std::filesystem::path& file);

} // namespace Tollmark::Varnock::Runtime
