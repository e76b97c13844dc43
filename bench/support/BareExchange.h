#pragma once

// The bare baselines of the round-trip benchmarks: whole reads and writes on
// a socket and length-prefixed frames, as the channel frames a message.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/wait.h>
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

// The bare baseline itself: per iteration, `request` goes to a forked peer
// over a Unix socket pair and the peer answers with `answer`.
inline void BarePingPong(benchmark::State& state, const std::vector<char>& request,
                         const std::vector<char>& answer)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
    {
        state.SkipWithError("socketpair failed");
        return;
    }
    const pid_t peer = ::fork();
    if (peer == 0)
    {
        ::close(ends[0]);
        std::vector<char> buffer(request.size());
        while (ReadExactly(ends[1], buffer.data(), buffer.size()) &&
               WriteExactly(ends[1], answer.data(), answer.size()))
        {
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::vector<char> got(answer.size());
    for (auto _ : state)
    {
        if (!WriteExactly(ends[0], request.data(), request.size()) ||
            !ReadExactly(ends[0], got.data(), got.size()))
        {
            state.SkipWithError("peer process failed");
            break;
        }
    }
    ::close(ends[0]);
    ::waitpid(peer, nullptr, 0);
}

} // namespace Varnock::Bench
