#pragma once

// The bare baselines of the round-trip benchmarks: whole reads and writes on
// a socket and length-prefixed frames, as the channel frames a message.

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace Varnock::Bench
{

inline bool ReadExactly(int fd, char* data, std::size_t count)
{
    while (count > 0)
    {
        const ssize_t got = ::read(fd, data, count);
        if (got <= 0)
            return false;
        data += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

inline bool WriteExactly(int fd, const char* data, std::size_t count)
{
    while (count > 0)
    {
        const ssize_t put = ::write(fd, data, count);
        if (put <= 0)
            return false;
        data += put;
        count -= static_cast<std::size_t>(put);
    }
    return true;
}

// A u32 little-endian length, then `size` payload bytes.
inline std::vector<char> Framed(std::size_t size)
{
    std::vector<char> frame(4 + size, 'm');
    const auto length = static_cast<std::uint32_t>(size);
    std::memcpy(frame.data(), &length, 4); // this machine is little-endian, as the frame is
    return frame;
}

} // namespace Varnock::Bench
