// The results server's schema, its versions, and its migration (only by
// `db migrate`).
#include "runtime/forward/ServerSchema.h"

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Version 1. Rows are keyed by the station's run UUID and step ordinal, so
// that a batch sent twice is stored once; the identity keys are the server's own.
const char* const kVersion1 = R"sql(
CREATE TABLE runs(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  run_uuid UUID NOT NULL UNIQUE,
  station TEXT, procedure TEXT, file TEXT, run_folder TEXT,
  started TIMESTAMPTZ, finished TIMESTAMPTZ, exit_status INTEGER, summary TEXT, verdict TEXT,
  operator TEXT, dut TEXT, lot TEXT, loop_units TEXT, versions TEXT, procedure_sha256 TEXT,
  received TIMESTAMPTZ NOT NULL DEFAULT now());
CREATE TABLE steps(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  run_uuid UUID NOT NULL, ordinal BIGINT NOT NULL,
  step_index BIGINT, description TEXT, repetition BIGINT, test_step_id BIGINT,
  loop_number BIGINT, loop_values TEXT, block TEXT, started TIMESTAMPTZ, finished TIMESTAMPTZ,
  outcome TEXT, message TEXT, function TEXT, parameters TEXT, reply TEXT, verdict TEXT,
  label TEXT, UNIQUE(run_uuid, ordinal));
CREATE TABLE results(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  run_uuid UUID NOT NULL, step_ordinal BIGINT NOT NULL, position BIGINT NOT NULL,
  time TIMESTAMPTZ, repetition BIGINT, test_step_id BIGINT, loop_number BIGINT,
  loop_values TEXT, block TEXT, result_tag TEXT, kind TEXT, name TEXT, unit TEXT, value TEXT,
  number DOUBLE PRECISION, low_limit DOUBLE PRECISION, high_limit DOUBLE PRECISION,
  verdict TEXT, reason TEXT,
  UNIQUE(run_uuid, step_ordinal, position));
CREATE TABLE traces(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  run_uuid UUID NOT NULL, step_ordinal BIGINT NOT NULL, position BIGINT NOT NULL,
  time TIMESTAMPTZ, name TEXT, file TEXT, content TEXT,
  UNIQUE(run_uuid, step_ordinal, position));
CREATE INDEX runs_lot ON runs(lot, started);
CREATE INDEX runs_station ON runs(station, started);
CREATE INDEX runs_procedure ON runs(procedure, started);
CREATE INDEX runs_dut ON runs(dut, started);
CREATE INDEX runs_started ON runs(started);
CREATE INDEX results_limit ON results(name, unit) WHERE low_limit IS NOT NULL OR high_limit IS NOT NULL;
)sql";

// Each entry brings the schema from its index to the next version.
const char* const kMigrations[] = {kVersion1};

// Works before any schema exists and returns 0 then. It only reads, so it also serves on a
// read-only connection.
int ServerVersion(ServerConnection& server)
{
    // to_regclass gives NULL for an unknown table where selecting from it would be an error, and
    // an error would abort the transaction that MigrateServerSchema has open. The comparison comes
    // back as the text "t" or "f".
    const auto exists = server.Query("SELECT to_regclass('varnock_schema') IS NOT NULL");
    if (exists.empty() || exists[0][0] != std::optional<std::string>("t"))
        return 0;
    const auto rows = server.Query("SELECT max(version) FROM varnock_schema");
    // max() over an empty table still returns one row, holding NULL, so the value is checked as
    // well as the row count.
    return rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
}

} // namespace

// Runs as a single transaction, which in PostgreSQL covers CREATE TABLE and CREATE INDEX too:
// either the new version is complete and recorded, or the server stays as it was. Returns the
// version found at the start, 0 for none, for the caller's message.
int MigrateServerSchema(ServerConnection& server)
{
    server.Execute("BEGIN");
    try
    {
        // One migration at a time, also from several administrators at once.
        server.Execute("SELECT pg_advisory_xact_lock(7274727)");
        // Read only once the lock is held. A second administrator who waited for the first then
        // sees the version the first committed and has nothing left to do. The lock ends with the
        // transaction, so no unlock is needed.
        const int found = ServerVersion(server);
        if (found > kServerSchemaVersion)
            throw ServerError("results server " + server.ShownUrl() + ": its schema (version " +
                              std::to_string(found) + ") is newer than this varnock-run's (" +
                              std::to_string(kServerSchemaVersion) + ")");
        // The version table is made here, not by a migration, so the migration scripts deal with
        // the results tables alone.
        if (found == 0)
            server.Execute("CREATE TABLE varnock_schema(version INTEGER NOT NULL)");
        // Starts at the entry whose index is the version found: from 0 it runs kMigrations[0]
        // first, from 1 it would start at kMigrations[1]. Raising kServerSchemaVersion therefore
        // needs a new entry at the end of the array, or the index runs past it.
        for (int version = found; version < kServerSchemaVersion; ++version)
            server.Execute(kMigrations[version]);
        if (found < kServerSchemaVersion)
        {
            // Replaces the old version instead of adding to it, so the table holds one row.
            // Without an upgrade it is not touched.
            server.Execute("DELETE FROM varnock_schema");
            server.Query("INSERT INTO varnock_schema(version) VALUES($1)",
                         {std::to_string(kServerSchemaVersion)});
        }
        server.Execute("COMMIT");
        return found;
    }
    catch (...)
    {
        // A broken connection cannot take a ROLLBACK, and the attempt would throw and hide the
        // first error; the server itself drops the open transaction when the connection ends.
        if (!server.Broken())
            server.Execute("ROLLBACK");
        throw;
    }
}

// Passes only when the versions are equal. Commands call it right after connecting, so that their
// own SQL never meets tables of another layout.
void RequireServerSchema(ServerConnection& server)
{
    const int version = ServerVersion(server);
    // Tested first because 0 is also below the current version and would otherwise be reported as
    // an older schema instead of a missing one.
    if (version == 0)
        throw ServerError("results server " + server.ShownUrl() +
                          ": it has no results schema; create it with `varnock-run db migrate "
                          "--db-server URL`");
    if (version > kServerSchemaVersion)
        throw ServerError("results server " + server.ShownUrl() + ": its schema (version " +
                          std::to_string(version) + ") is newer than this varnock-run's (" +
                          std::to_string(kServerSchemaVersion) + "); update varnock-run");
    if (version < kServerSchemaVersion)
        throw ServerError("results server " + server.ShownUrl() + ": its schema (version " +
                          std::to_string(version) + ") is older than this varnock-run's; run " +
                          "`varnock-run db migrate --db-server URL`");
}

} // namespace Tollmark::Varnock::Runtime
