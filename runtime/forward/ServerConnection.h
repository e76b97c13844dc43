// One libpq connection to a results server, and rows in COPY's text format.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace Tollmark::Varnock::Runtime
{

// A results server that cannot be reached, refuses or fails a statement;
// the text names the server (its password masked) and the reason.
class ServerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using ServerRow = std::vector<std::optional<std::string>>;

// One connection to a PostgreSQL results server through libpq. Credentials
// come by libpq's own means (.pgpass, PGPASSFILE, a service file, URL
// parameters); none of them is ever part of a message.
class ServerConnection
{
public:
    enum class Access
    {
        ReadWrite,
        ReadOnly // every transaction read-only: a reader never writes
    };
    ServerConnection(const std::string& url, Access access,
                     std::chrono::seconds connectTimeout = std::chrono::seconds(5));
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const std::string& ShownUrl() const { return shown_; }
    void Execute(const std::string& sql);
    // A statement with its values bound as parameters ($1, $2, ...; nullopt is NULL).
    std::vector<ServerRow> Query(const std::string& sql,
                                 const std::vector<std::optional<std::string>>& values = {});
    // COPY ... FROM STDIN with `data` in COPY's text format.
    void Copy(const std::string& copySql, const std::string& data);
    // Sends statements (no parameters; several separated by ;) without
    // waiting; Receive waits for their end and throws on the first failure.
    void Send(const std::string& sql);
    void Receive();
    bool Broken() const;
    // From now on every statement the server runs for this connection must
    // end within `limit`, or the server cancels it (a lock it waits for, a
    // slow disk); zero: no limit.
    void LimitStatements(std::chrono::milliseconds limit);
    // From another thread: ends the connection under whatever waits on it
    // (a server that does not answer at all), which then fails at once.
    void Abandon() noexcept;

private:
    [[noreturn]] void Fail(const std::string& what) const;

    pg_conn* conn_ = nullptr;
    int socket_ = -1; // for Abandon: read once, while no other thread knows the connection
    std::string shown_;
};

// Rows in COPY's text format: \N for NULL, backslash escapes otherwise.
class CopyRows
{
public:
    void Field(const std::optional<std::string>& value);
    void EndRow();
    // Empty again, its memory kept for the next batch: a forward does not
    // map and unmap its buffers batch by batch beside the run's threads.
    void Clear()
    {
        data_.clear();
        rowStart_ = true;
        rows_ = 0;
    }
    const std::string& Data() const { return data_; }
    std::size_t Rows() const { return rows_; }

private:
    std::string data_;
    bool rowStart_ = true;
    std::size_t rows_ = 0;
};

} // namespace Tollmark::Varnock::Runtime
