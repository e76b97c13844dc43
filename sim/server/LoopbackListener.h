#pragma once
// A listening TCP socket on 127.0.0.1, shared by the raw and HiSLIP servers.

#include <cstdint>
#include <string>

namespace analyzer_sim
{

struct LoopbackListener
{
    int fd = -1;
    std::uint16_t port = 0; // the port bound (a free one when 0 was asked for)
};

// Binds and listens at once; throws std::runtime_error naming `what` and the port.
LoopbackListener ListenOnLoopback(std::uint16_t port, const std::string& what);

} // namespace analyzer_sim
