// A throwaway PostgreSQL server for the tests and benchmarks of one process.
#pragma once

// A throwaway PostgreSQL server for the tests of one process: initdb and
// pg_ctl in a short temporary folder, listening on a Unix socket only (no
// TCP port, so parallel test processes cannot clash), fsync off. As root it
// runs as the postgres user. Each test takes a database of its own; the
// server is stopped and its folder removed when the process ends, whether
// the tests passed or not, and by a guardian child when the process crashes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Toolkit::Platform
{
class ChildProcess;
}

namespace Tollmark::Varnock::Testing
{

class PgServer
{
public:
    // The process's server, started on first use; throws when it cannot start.
    static PgServer& Shared();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // A new empty database; returns its URL (postgresql:///NAME?host=SOCKET_DIR&user=...).
    std::string CreateDatabase();
    std::string Url(const std::string& database) const;
    const std::filesystem::path& SocketFolder() const { return folder_; }

    // For outages: the server stops (fast: connections are cut) and starts again.
    void Stop();
    void Start();
    bool Running() const { return running_; }

    // Rows of a query as "a|b|c" (NULL for a null), on the superuser's connection.
    std::vector<std::string> Query(const std::string& url, const std::string& sql) const;
    void Execute(const std::string& url, const std::string& sql) const;

private:
    PgServer();
    // Runs a server program (as postgres when root); throws with its output on failure.
    void RunTool(const std::string& tool, const std::vector<std::string>& arguments) const;
    void StartGuardian();

    std::filesystem::path binaries_;
    std::filesystem::path folder_; // the socket's folder; data/ below it
    int nextDatabase_ = 0;
    bool running_ = false;
    std::unique_ptr<Toolkit::Platform::ChildProcess> guardian_;
};

} // namespace Tollmark::Varnock::Testing
