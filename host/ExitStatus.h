#pragma once

// The statuses the host exits with.

namespace Tollmark::Varnock::Host
{

// The host's exit statuses, as the runtime reads them.
enum ExitStatus : int
{
    ExitStopped = 0,     // "stop": every instance destroyed
    ExitCannotStart = 1, // bad command line, library or entry points missing
    ExitInstantiateFailed = 2,
    ExitRuntimeGone = 3,  // end of input without "stop", or SIGTERM
    ExitStopTimedOut = 4, // "stop" did not finish in time
    ExitDeleteFailed = 5, // "stop" finished, but a DeleteUserBlock raised an error
};

} // namespace Tollmark::Varnock::Host
