// Reading a results server's runs back, read-only.
#pragma once

#include "runtime/forward/ServerConnection.h"
#include "runtime/forward/Yield.h"
#include "runtime/results/RunArchive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// The runs of a results server, read back as a station's RunArchive reads
// its database (the server's own run and step ids), on a read-only
// connection. Times come as the station writes them, in UTC.
class ServerArchive
{
public:
    explicit ServerArchive(const std::string& url);

    std::vector<ArchivedRun> Runs(const YieldFilter& filter = {});
    std::optional<ArchivedRun> Run(std::int64_t id);
    std::optional<ArchivedRun> LastRun(const YieldFilter& filter = {});
    std::vector<ArchivedStep> Steps(std::int64_t run);
    std::vector<ArchivedResult> Results(std::int64_t run);
    std::vector<ArchivedTrace> Traces(std::int64_t run);

private:
    std::vector<ArchivedRun> ReadRuns(const YieldFilter& filter, std::optional<std::int64_t> id,
                                      const char* order);

    ServerConnection server_;
};

// Whether a station's run passes the filter (the same rules as on a server).
bool RunMatches(const ArchivedRun& run, const YieldFilter& filter);

} // namespace Tollmark::Varnock::Runtime
