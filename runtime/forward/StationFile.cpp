// Reading a station file: the station's name and its results server.
#include "runtime/forward/StationFile.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{

StationFile ReadStationFile(const std::filesystem::path& file)
{
    const auto fail = [&file](const std::string& why)
    { return std::runtime_error("station file " + file.string() + ": " + why); };
    YAML::Node root;
    try
    {
        root = YAML::LoadFile(file.string());
    }
    catch (const YAML::Exception& e)
    {
        throw fail(e.what());
    }
    StationFile station;
    if (!root || root.IsNull())
        return station;
    if (!root.IsMap())
        throw fail("not a map of settings (station:, results-server:)");
    for (const auto& entry : root)
    {
        const auto key = entry.first.as<std::string>();
        if (!entry.second.IsScalar())
            throw fail("\"" + key + "\" is not a single value");
        if (key == "station")
            station.station = entry.second.Scalar();
        else if (key == "results-server")
            station.resultsServer = entry.second.Scalar();
        else
            throw fail("unknown setting \"" + key + "\" (known: station, results-server)");
    }
    return station;
}

} // namespace Tollmark::Varnock::Runtime
