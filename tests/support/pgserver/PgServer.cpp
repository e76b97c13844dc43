// A throwaway PostgreSQL server for one test process: initdb, pg_ctl,
// a Unix socket only, a guardian that removes it after a crash.
#include "tests/support/pgserver/PgServer.h"

#include "toolkit/platform/ChildProcess.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace Tollmark::Varnock::Testing
{
namespace
{

using Toolkit::Platform::ChildProcess;

constexpr const char* kSuperuser = "postgres";

std::filesystem::path FindBinaries()
{
    std::filesystem::path best;
    // With an error code, a missing /usr/lib/postgresql gives an empty loop instead of a
    // filesystem exception, and the message below tells what to install.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(entry.path() / "bin" / "pg_ctl") &&
            (best.empty() || entry.path() > best))
            best = entry.path() / "bin";
    if (best.empty())
        throw std::runtime_error("no PostgreSQL server programs in /usr/lib/postgresql/*/bin "
                                 "(scripts/install-deps.sh installs them)");
    return best;
}

} // namespace

// The static is built once even when several threads ask at the same time. If the constructor
// throws, nothing is kept and the next call tries again.
PgServer& PgServer::Shared()
{
    // Destroyed at the end of the process: the server stops with it.
    static PgServer server;
    return server;
}

// Builds the server in a fixed order: folder, owner, guardian, initdb, access rules, start. A
// constructor that throws gets no destructor call, so the catch block does that cleanup itself.
PgServer::PgServer() : binaries_(FindBinaries())
{
    // The socket lives in this folder and a Unix socket path may hold only about a hundred bytes,
    // so the name is short. mkdtemp replaces the X's in place, which is why this is a writable
    // array.
    char pattern[] = "/tmp/vpg-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("cannot create a folder for the PostgreSQL server");
    folder_ = pattern;
    if (::geteuid() == 0)
    {
        // The server refuses to run as root; its folder belongs to postgres.
        const std::string chown = "chown postgres: '" + folder_.string() + "'";
        if (std::system(chown.c_str()) != 0)
            throw std::runtime_error("cannot give " + folder_.string() + " to postgres");
    }
    try
    {
        StartGuardian(); // from here on, a crash leaves nothing behind
        // Syncing is skipped because the cluster never outlives the process. The fixed encoding
        // and the C locale keep sorting and text handling independent of the machine's settings.
        RunTool("initdb", {"-D", (folder_ / "data").string(), "-U", kSuperuser, "-A", "trust",
                           "--no-sync", "-E", "UTF8", "--locale=C"});
        // A role with a password for the credential tests; everyone else is trusted.
        std::ofstream hba(folder_ / "data" / "pg_hba.conf", std::ios::trunc);
        // PostgreSQL uses the first line that matches, so the password role must come before the
        // line that trusts everyone; the other way round its password would never be asked for.
        hba << "local all varnock_password scram-sha-256\nlocal all all trust\n";
        // Closed before Start, so that the rules are on disk when the server reads them.
        hba.close();
        Start();
    }
    catch (...)
    {
        try
        {
            // Does nothing when the failure came before the server was up, as running_ is still
            // false then.
            Stop();
        }
        catch (const std::exception&)
        {
            // The folder goes all the same.
        }
        std::filesystem::remove_all(folder_);
        throw;
    }
}

void PgServer::StartGuardian()
{
    // A test process that crashes runs no destructor: this child gets
    // SIGTERM when it dies, and stops the server and removes its folder.
    const std::string asPostgres = ::geteuid() == 0 ? "/usr/sbin/runuser -u postgres -- " : "";
    // The sleep runs in the background because a shell handles a trap at once during wait, but
    // only after a foreground command has ended. Ignoring INT keeps the guardian alive through a
    // Ctrl-C that reaches the whole process group. The immediate stop skips the shutdown
    // checkpoint, which is no loss as the data is deleted next.
    const std::string script = "cleanup() { " + asPostgres + "'" + (binaries_ / "pg_ctl").string() +
                               "' -D '" + (folder_ / "data").string() +
                               "' -s -m immediate stop >/dev/null 2>&1; rm -rf '" +
                               folder_.string() +
                               "'; exit 0; }; exec >/dev/null 2>&1 </dev/null; trap cleanup TERM; "
                               "trap '' INT PIPE; while :; do sleep 1 & wait $!; done";
    guardian_ = ChildProcess::Start({"/bin/sh", "-c", script}, {},
                                    [](ChildProcess::Stream, const std::string&) {});
}

PgServer::~PgServer()
{
    if (guardian_)
        guardian_->Kill(); // the server goes here, in order
    guardian_.reset();
    try
    {
        Stop();
    }
    catch (const std::exception&)
    {
        // The folder goes all the same.
    }
    std::error_code error;
    // The error code form does not throw, as an exception must not leave a destructor.
    std::filesystem::remove_all(folder_, error);
}

// Collects both streams of the tool so that a failure can show them. As root, pg_ctl -D DIR
// becomes runuser -u postgres -- BIN/pg_ctl -D DIR; the -- keeps runuser from reading -D as an
// option of its own.
void PgServer::RunTool(const std::string& tool, const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv;
    if (::geteuid() == 0)
        argv = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    argv.push_back((binaries_ / tool).string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::mutex mutex;
    std::string output;
    auto child = ChildProcess::Start(argv, {},
                                     [&](ChildProcess::Stream, const std::string& line)
                                     {
                                         std::lock_guard lock(mutex);
                                         output += line + "\n";
                                     });
    const int status = child->Wait();
    if (status != 0)
        throw std::runtime_error(tool + " failed (" + std::to_string(status) + "): " + output);
}

void PgServer::Start()
{
    if (running_)
        return;
    // With -w, pg_ctl returns once the server is ready, so a URL can be used right after Start.
    // The quotes within the -o text are needed because pg_ctl passes it through a shell.
    RunTool("pg_ctl", {"-D", (folder_ / "data").string(), "-w", "-s", "-l",
                       (folder_ / "server.log").string(), "-o",
                       "-c listen_addresses='' -c unix_socket_directories='" + folder_.string() +
                           "' -c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                           "-c max_connections=200",
                       "start"});
    // Set only after success: a failed start leaves it false, so Start can be tried again and Stop
    // has nothing to do.
    running_ = true;
}

void PgServer::Stop()
{
    if (!running_)
        return;
    RunTool("pg_ctl", {"-D", (folder_ / "data").string(), "-w", "-s", "-m", "fast", "stop"});
    // Not reached when pg_ctl fails, so the server still counts as running and the destructor
    // tries once more.
    running_ = false;
}

std::string PgServer::Url(const std::string& database) const
{
    return "postgresql:///" + database + "?host=" + folder_.string() + "&user=" + kSuperuser;
}

// The statement has to run in a database that already exists, hence the one named postgres. In
// process 4100 the first two names are t4100_1 and t4100_2. The counter has no lock, so threads
// must not call this at the same time.
std::string PgServer::CreateDatabase()
{
    const auto name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++nextDatabase_);
    Execute(Url("postgres"), "CREATE DATABASE " + name);
    return Url(name);
}

// Opens a connection for each call, so session settings and open transactions do not carry over to
// the next one. If sql holds several statements, PQexec gives back only the last result. A command
// without rows returns an empty list.
std::vector<std::string> PgServer::Query(const std::string& url, const std::string& sql) const
{
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error("cannot connect to the test server: " +
                                 std::string(PQerrorMessage(conn.get())));
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
    std::vector<std::string> rows;
    for (int r = 0; r < PQntuples(result.get()); ++r)
    {
        std::string row;
        for (int c = 0; c < PQnfields(result.get()); ++c)
        {
            // The row (1, null, x) becomes 1|NULL|x. A text that is itself NULL or contains a bar
            // cannot be told apart in this form.
            row += c ? "|" : "";
            row += PQgetisnull(result.get(), r, c) ? "NULL" : PQgetvalue(result.get(), r, c);
        }
        rows.push_back(row);
    }
    return rows;
}

void PgServer::Execute(const std::string& url, const std::string& sql) const
{
    Query(url, sql);
}

} // namespace Tollmark::Varnock::Testing
