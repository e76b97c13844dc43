// The two backends the readers of runs work on, for suites that run once
// per backend: a station's database read by RunArchive, and the same
// database forwarded to a results server (a throwaway one) read by
// ServerArchive.
#pragma once

#include "runtime/forward/Forward.h"
#include "runtime/forward/ServerArchive.h"
#include "runtime/forward/ServerConnection.h"
#include "runtime/forward/ServerSchema.h"
#include "runtime/results/Database.h"
#include "runtime/results/RunArchive.h"
#include "runtime/results/Trend.h"
#include "tests/support/pgserver/PgServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ArchiveBackends
{

using namespace Tollmark::Varnock::Runtime;

// A reader of either backend, kept alive by `keep`.
struct Archive
{
    std::shared_ptr<void> keep;
    std::function<std::vector<ArchivedRun>()> runs;
    std::function<std::vector<ArchivedStep>(std::int64_t)> steps;
    std::function<std::vector<ArchivedResult>(std::int64_t)> results;
    std::function<std::vector<ArchivedTrace>(std::int64_t)> traces;

    TrendSource Trend() const { return {runs, steps, results}; }
};

template <typename Reader> Archive Of(std::shared_ptr<Reader> reader)
{
    return {reader, [reader] { return reader->Runs(); },
            [reader](std::int64_t run) { return reader->Steps(run); },
            [reader](std::int64_t run) { return reader->Results(run); },
            [reader](std::int64_t run) { return reader->Traces(run); }};
}

struct Backend
{
    const char* name;
    // Opens what the station's `database` holds on this backend.
    Archive (*open)(const std::filesystem::path& database);
};

inline Archive OpenStation(const std::filesystem::path& database)
{
    return Of(std::make_shared<RunArchive>(database));
}

// Every run of the station forwarded to a new database of the server.
inline Archive OpenServer(const std::filesystem::path& database)
{
    const auto url = Tollmark::Varnock::Testing::PgServer::Shared().CreateDatabase();
    {
        ServerConnection server(url, ServerConnection::Access::ReadWrite);
        MigrateServerSchema(server);
        Database station(database, Database::Mode::ReadWrite);
        ForwardStation(station, server);
    }
    return Of(std::make_shared<ServerArchive>(url));
}

// Its name in the tests' names (not the bytes of the struct).
inline void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.name;
}

inline const Backend kBackends[] = {{"SQLite", OpenStation}, {"PostgreSQL", OpenServer}};

inline std::string NameOf(const ::testing::TestParamInfo<Backend>& info)
{
    return info.param.name;
}

} // namespace ArchiveBackends
