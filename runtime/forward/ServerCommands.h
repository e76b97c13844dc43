// The commands of a results server: db migrate, sync and yield.
#pragma once

// The commands of a results server: db migrate, sync and yield. Each takes
// its own arguments (argv[0] is the command's name) and returns the exit
// status: 0 done, 2 a bad command line, a server or a database that failed.

namespace Tollmark::Varnock::Runtime
{

int DbCommand(int argc, char** argv);
int SyncCommand(int argc, char** argv);
int YieldCommand(int argc, char** argv);

} // namespace Tollmark::Varnock::Runtime
