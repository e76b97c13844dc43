#pragma once

// The bare baselines of the round-trip benchmarks: whole reads and writes on
// a socket and length-prefixed frames, as the channel frames a message, and
// a file moved over a loopback socket.

#include "common/platform/Prefault.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Bench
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

} // namespace Tollmark::Varnock::Bench

namespace Tollmark::Varnock::Bench
{

// The file writes of earlier rounds on the disk before a round starts, so
// that no round pays for the writeback of another's files.
inline void SettleFileWrites()
{
    ::sync();
}

// The bare baseline of a file moved over a socket: a forked peer on a
// loopback TCP connection that writes the bytes it is sent into a file
// (Store) and sends a file's bytes back (Fetch), with plain reads and writes.
class BareFilePeer
{
public:
    explicit BareFilePeer(const std::string& file)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            if (listener >= 0)
                ::close(listener);
            return;
        }
        peer_ = ::fork();
        if (peer_ == 0)
        {
            Serve(::accept(listener, nullptr, nullptr), file);
            ::_exit(0);
        }
        ::close(listener);
        connection_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(connection_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            ::close(connection_);
            connection_ = -1;
        }
    }
    ~BareFilePeer()
    {
        if (connection_ >= 0)
            ::close(connection_);
        if (peer_ > 0)
            ::waitpid(peer_, nullptr, 0);
    }
    BareFilePeer(const BareFilePeer&) = delete;
    BareFilePeer& operator=(const BareFilePeer&) = delete;

    bool Ready() const { return connection_ >= 0; }

    bool Store(const std::string& bytes)
    {
        const std::uint64_t size = bytes.size();
        char ack = 0;
        return WriteExactly(connection_, "S", 1) &&
               WriteExactly(connection_, reinterpret_cast<const char*>(&size), sizeof size) &&
               WriteExactly(connection_, bytes.data(), bytes.size()) &&
               ReadExactly(connection_, &ack, 1) && ack == '1';
    }

    bool Fetch(std::string& bytes)
    {
        std::uint64_t size = 0;
        if (!WriteExactly(connection_, "F", 1) ||
            !ReadExactly(connection_, reinterpret_cast<char*>(&size), sizeof size))
            return false;
        bytes.resize(size);
        return ReadExactly(connection_, bytes.data(), bytes.size());
    }

    // The whole file, read as a program reads a file it sends.
    static bool ReadFile(const std::string& path, std::string& bytes)
    {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info
        {
        };
        if (in < 0 || ::fstat(in, &info) != 0)
            return false;
        bytes.resize(static_cast<std::size_t>(info.st_size));
        const bool read = ReadExactly(in, bytes.data(), bytes.size());
        ::close(in);
        return read;
    }

private:
    // Every message gets a fresh buffer of its size, as the simulator's come
    // (it keeps no room between messages), made present the same way; the
    // caller's buffer is reused on either side alike.
    static void Serve(int connection, const std::string& file)
    {
        char op = 0;
        while (ReadExactly(connection, &op, 1))
        {
            if (op == 'S')
            {
                std::uint64_t size = 0;
                if (!ReadExactly(connection, reinterpret_cast<char*>(&size), sizeof size))
                    break;
                const std::unique_ptr<char[]> buffer(new char[size]);
                if (!Received(connection, buffer.get(), size))
                    break;
                const int out =
                    ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                const bool stored = out >= 0 && WriteExactly(out, buffer.get(), size);
                if (out >= 0)
                    ::close(out);
                if (!WriteExactly(connection, stored ? "1" : "0", 1))
                    break;
            }
            else
            {
                std::unique_ptr<char[]> buffer;
                const std::uint64_t size = ReadFresh(file, buffer);
                if (!WriteExactly(connection, reinterpret_cast<const char*>(&size), sizeof size) ||
                    !WriteExactly(connection, buffer.get(), size))
                    break;
            }
        }
        ::close(connection);
    }

    static bool Received(int connection, char* buffer, std::size_t size)
    {
        const Tollmark::Varnock::Common::Platform::PagePrefault prefault(buffer, size);
        return ReadExactly(connection, buffer, size);
    }

    // The whole file in a fresh buffer; its size (0 when it cannot be read).
    static std::uint64_t ReadFresh(const std::string& path, std::unique_ptr<char[]>& bytes)
    {
        const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info
        {
        };
        if (in < 0 || ::fstat(in, &info) != 0)
        {
            if (in >= 0)
                ::close(in);
            return 0;
        }
        const auto size = static_cast<std::size_t>(info.st_size);
        bytes.reset(new char[size]);
        bool read = false;
        {
            const Tollmark::Varnock::Common::Platform::PagePrefault prefault(bytes.get(), size);
            read = ReadExactly(in, bytes.get(), size);
        }
        ::close(in);
        return read ? size : 0;
    }

    pid_t peer_ = -1;
    int connection_ = -1;
};

} // namespace Tollmark::Varnock::Bench
