// The results server's schema: its version, its migration and its check.
#pragma once

#include "runtime/forward/ServerConnection.h"

namespace Tollmark::Varnock::Runtime
{

// The version of the results server's schema this runtime writes and reads.
inline constexpr int kServerSchemaVersion = 1;

// Creates the server's tables and indexes, or brings an earlier version up
// to this one; returns the version found (0: none). Only `varnock-run db
// migrate` calls it: stations and readers never change the server's schema.
int MigrateServerSchema(ServerConnection& server);

// Throws a ServerError naming `db migrate` when the server has no schema,
// and one naming the versions when its schema is newer than this runtime's.
void RequireServerSchema(ServerConnection& server);

} // namespace Tollmark::Varnock::Runtime
