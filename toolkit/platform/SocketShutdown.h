#pragma once

// Ending a connection that another thread is blocked on: its reads and
// writes return at once with an error, and the descriptor stays open for
// its owner to close (so no other file can take its number meanwhile).

namespace Tollmark::Varnock::Toolkit::Platform
{

// Shuts both directions of the connected socket `fd`; errors are ignored
// (the connection may be gone already).
void ShutDownSocket(int fd) noexcept;

} // namespace Tollmark::Varnock::Toolkit::Platform
