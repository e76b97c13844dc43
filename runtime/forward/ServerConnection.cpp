// A connection to a results server through libpq: its statements, COPY,
// and the rows COPY reads.
#include "runtime/forward/ServerConnection.h"

#include "runtime/forward/ServerUrl.h"
#include "toolkit/platform/SocketShutdown.h"

#include <libpq-fe.h>

namespace Tollmark::Varnock::Runtime
{
namespace
{

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// libpq's messages as one line: a line that goes on (a tab after the break)
// joins with a space, the next line of a message (CONTEXT:, DETAIL:) with
// "; ", and runs of spaces ("ERROR:  ...") are one.
std::string Trimmed(const std::string& text)
{
    // For example "ERROR:  a\nDETAIL:  b\n" becomes "ERROR: a; DETAIL: b": the double spaces
    // shrink to one, the inner break becomes "; " and the final break adds nothing.
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (c == '\n')
        {
            // Has to be looked at before the loop below skips the indentation, since the tab is
            // what tells a continued line from a new one.
            const bool goesOn = i + 1 < text.size() && text[i + 1] == '\t';
            while (i + 1 < text.size() && (text[i + 1] == '\t' || text[i + 1] == ' '))
                ++i;
            // A separator is added only if text follows directly, so a trailing break leaves none
            // and of several breaks in a row only the last can add one.
            if (i + 1 < text.size() && text[i + 1] != '\n')
                line += goesOn ? " " : "; ";
            continue;
        }
        if (c == '\t' || c == '\r')
            c = ' ';
        if (c == ' ' && (line.empty() || line.back() == ' '))
            continue;
        line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

} // namespace

ServerConnection::ServerConnection(const std::string& url, Access access,
                                   std::chrono::seconds connectTimeout)
    : shown_(MaskedUrl(url))
{
    // libpq also accepts a bare database name or a key=value string as dbname; only the two URL
    // schemes are let through, and the message shows the masked URL.
    if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0)
        throw ServerError("results server " + shown_ +
                          ": not a PostgreSQL URL (postgresql://[user@]host[:port]/database)");
    // Values before dbname are defaults that the URL's own parameters override.
    const std::string timeout = std::to_string(connectTimeout.count());
    const char* keys[] = {"connect_timeout", "application_name", "options", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "varnock-run",
                            access == Access::ReadOnly ? "-c default_transaction_read_only=on" : "",
                            url.c_str(), nullptr};
    // The last argument, 1, makes libpq expand dbname as a connection URL; with 0 the whole URL
    // would be taken for a database name.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK)
    {
        // The text belongs to the connection object, so it is copied before PQfinish frees it. A
        // null pointer means libpq could not even allocate that object.
        const std::string reason = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
        // libpq wants PQfinish after a failed attempt too, and the destructor does not run for an
        // object whose constructor throws.
        PQfinish(conn_);
        conn_ = nullptr;
        throw ServerError("results server " + shown_ + ": " + reason);
    }
    socket_ = PQsocket(conn_);
    // A reader's ReadOnly holds even where the URL sets options of its own.
    if (access == Access::ReadOnly)
        Execute("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    // The server prints TIMESTAMPTZ values in the session's zone, so this fixes the text that
    // queries return to UTC whatever the server's own setting is.
    Execute("SET TIME ZONE 'UTC'");
    Execute("SET client_min_messages = warning");
}

ServerConnection::~ServerConnection()
{
    PQfinish(conn_);
}

// Reports what libpq has noticed so far, without asking the server: a connection that died while
// idle still looks whole until the next statement fails.
bool ServerConnection::Broken() const
{
    return PQstatus(conn_) != CONNECTION_OK;
}

void ServerConnection::LimitStatements(std::chrono::milliseconds limit)
{
    // A number without a unit is in milliseconds, so 1500 ms becomes "SET statement_timeout =
    // 1500". PostgreSQL undoes a SET made inside a transaction that rolls back, so set the limit
    // outside one if it is to last.
    Execute("SET statement_timeout = " + std::to_string(limit.count()));
}

void ServerConnection::Abandon() noexcept
{
    // Uses only the stored socket number, since a PGconn must not be used by two threads at once.
    // The connection is not freed here, which stays with the destructor, so the caller must keep
    // the object alive during this call.
    Tollmark::Varnock::Toolkit::Platform::ShutDownSocket(socket_);
}

void ServerConnection::Fail(const std::string& what) const
{
    throw ServerError("results server " + shown_ + ": " + what + ": " +
                      Trimmed(PQerrorMessage(conn_)));
}

void ServerConnection::Execute(const std::string& sql)
{
    // PQexec accepts several statements separated by semicolons, stops at the first that fails and
    // returns the last result it got. A null result, when memory runs out, counts as a fatal error
    // in the status check.
    Result result(PQexec(conn_, sql.c_str()), PQclear);
    const auto status = PQresultStatus(result.get());
    // The message names only the statement's first word, so a failing "SET TIME ZONE 'UTC'" is
    // reported as "SET" and long SQL stays out of it.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(sql.substr(0, sql.find_first_of(" (\n")));
}

std::vector<ServerRow>
ServerConnection::Query(const std::string& sql,
                        const std::vector<std::optional<std::string>>& values)
{
    // Holds pointers into the caller's strings, not copies, which is enough because `values`
    // outlives the call. An empty string and NULL stay apart: the first has a pointer, the second
    // is null.
    std::vector<const char*> pointers;
    for (const auto& value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    // Parameters go as text and the server infers their types, so numbers are passed as strings.
    // Unlike Execute, this form takes a single statement only.
    Result result(PQexecParams(conn_, sql.c_str(), static_cast<int>(pointers.size()), nullptr,
                               pointers.data(), nullptr, nullptr, 0),
                  PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(sql.substr(0, sql.find_first_of(" (\n")));
    std::vector<ServerRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r)
    {
        ServerRow row;
        // PQgetvalue gives an empty string for NULL, so PQgetisnull must be asked first to keep
        // the two apart.
        for (int c = 0; c < columns; ++c)
            row.push_back(PQgetisnull(result.get(), r, c)
                              ? std::nullopt
                              : std::optional<std::string>(PQgetvalue(result.get(), r, c)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Success means only that the statements were handed to libpq. Receive must follow before the
// connection is used for anything else, because libpq accepts no new command until all results
// have been fetched.
void ServerConnection::Send(const std::string& sql)
{
    if (PQsendQuery(conn_, sql.c_str()) != 1)
        Fail("sending");
}

void ServerConnection::Receive()
{
    std::string reason;
    // Goes on to the null result that ends the command even after a failure; stopping early would
    // leave the connection busy. Only the first error is kept, since it is the cause.
    while (Result result{PQgetResult(conn_), PQclear})
    {
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && reason.empty())
            reason = Trimmed(PQresultErrorMessage(result.get()));
    }
    if (!reason.empty())
        throw ServerError("results server " + shown_ + ": " + reason);
    if (Broken())
        Fail("the connection was lost");
}

void ServerConnection::Copy(const std::string& copySql, const std::string& data)
{
    {
        Result start(PQexec(conn_, copySql.c_str()), PQclear);
        // The server must answer that it is ready for data; a missing table or a lacking
        // permission shows up here, before anything is sent.
        if (PQresultStatus(start.get()) != PGRES_COPY_IN)
            Fail("COPY");
    }
    // PQputCopyData takes its length as an int, so the data goes in pieces of at most 1 MiB: 2.5
    // MiB are sent as 1, 1 and 0.5 MiB. A piece may end in the middle of a row, as the server
    // reads one continuous stream.
    constexpr std::size_t kChunk = 1 << 20;
    for (std::size_t at = 0; at < data.size(); at += kChunk)
        if (PQputCopyData(conn_, data.data() + at,
                          static_cast<int>(std::min(kChunk, data.size() - at))) != 1)
            Fail("COPY");
    // The null message ends the COPY normally; a text here would tell the server to abort it.
    if (PQputCopyEnd(conn_, nullptr) != 1)
        Fail("COPY");
    // Kept apart from the reason so that a failure with an empty message still throws. Errors in
    // the rows themselves, such as a bad number, are reported only through these results.
    bool failed = false;
    std::string reason;
    while (Result result{PQgetResult(conn_), PQclear})
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && !failed)
        {
            failed = true;
            reason = Trimmed(PQresultErrorMessage(result.get()));
        }
    if (failed)
        throw ServerError("results server " + shown_ + ": COPY: " + reason);
}

void CopyRows::EndRow()
{
    data_ += '\n';
    rowStart_ = true;
    ++rows_;
}

void CopyRows::Field(const std::optional<std::string>& value)
{
    // The tab goes before each field but a row's first, so none trails. The fields "a", nullopt
    // and "" followed by EndRow give a, tab, \N, tab, newline: NULL is written out and the empty
    // string is nothing at all.
    if (!rowStart_)
        data_ += '\t';
    rowStart_ = false;
    if (!value)
    {
        data_ += "\\N";
        return;
    }
    // The backslash has to be escaped as well as the separators: a value that reads \N would
    // otherwise arrive as NULL, and is sent as \\N instead.
    for (const char c : *value)
        switch (c)
        {
        case '\\':
            data_ += "\\\\";
            break;
        case '\t':
            data_ += "\\t";
            break;
        case '\n':
            data_ += "\\n";
            break;
        case '\r':
            data_ += "\\r";
            break;
        default:
            data_ += c;
        }
}

} // namespace Tollmark::Varnock::Runtime
