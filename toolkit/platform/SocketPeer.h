#pragma once

// Who runs the process at the other end of a loopback TCP connection, so that
// a server started for one user serves that user only.

#include <cstdint>
#include <optional>

namespace Tollmark::Varnock::Toolkit::Platform
{

// The user id that owns the peer's socket of the connected TCP socket `fd`,
// when the peer is on this machine (a loopback connection) and the system
// tells it; nothing otherwise (the peer is gone, lives elsewhere, or the
// system has no such diagnostics).
std::optional<std::uint32_t> LoopbackPeerUserId(int fd);

} // namespace Tollmark::Varnock::Toolkit::Platform
