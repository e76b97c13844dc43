// The layout of a station's results database and its migrations.
#pragma once

#include "runtime/results/Database.h"

#include <string>

namespace Tollmark::Varnock::Runtime
{

// The version this runtime writes (PRAGMA user_version).
inline constexpr int kSchemaVersion = 4;

// Creates the tables of a new database, or brings one written by an earlier
// version up to this one in place: the columns it lacks are added and
// filled from what it holds, nothing is dropped. A database from a newer
// version is refused, and so is one whose tables are not laid out as its
// version says (a view in a table's place, a column missing), before any of
// them is read: the columns are those of the one table list in Schema.cpp.
void PrepareSchema(Database& db);

// For a reader, which never writes: the database must be of this version
// and laid out as it says. One of an earlier version is refused with the
// command that migrates it in place, one of a newer version as such.
void RequireReadableSchema(Database& db);

// A new random run identity (a version 4 UUID, lower-case hex).
std::string NewRunUuid();

} // namespace Tollmark::Varnock::Runtime
