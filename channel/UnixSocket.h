#pragma once

// The POSIX socket calls of the channel library, each turning failures into
// ChannelError texts that name the channel's path.

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Channel::UnixSocket
{

// The longest socket path a socket address holds, in bytes.
std::size_t MostPathBytes();

// A listening socket and the identity of the socket file it is bound to, so
// that only our own file is ever removed.
struct Listener
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};

// Binds and listens at `path` (non-blocking, close-on-exec). A stale socket
// file nobody listens on is replaced; a live one or a file that is not a
// socket is refused.
Listener Listen(const std::string& path);

// Connects to the listener at `path` without waiting and checks that it
// belongs to this user. Returns a blocking, close-on-exec socket.
int Connect(const std::string& path);

// Accepts one pending connection (blocking, close-on-exec); -1 when none is
// pending.
int AcceptPending(int listenFd, const std::string& path);

// User id of the process at the other end of a connected socket.
uid_t PeerUserId(int fd, const std::string& path);

// Removes the socket file at `path` if it still is the one `listener` bound.
void RemoveSocketFile(const std::string& path, const Listener& listener);

// An event descriptor that wakes every wait below once signalled.
int MakeWakeEvent();
void SignalWake(int wakeFd);

enum class Readiness
{
    Ready,
    Woken,
    TimedOut
};

// Waits until `fd` is readable (a listener: a connection is pending), the
// wake event is signalled, or timeoutMs passes (negative: no limit). Used for
// accepting, which a shut down listener does not reliably end.
Readiness WaitReadable(int fd, int wakeFd, int timeoutMs, const std::string& path);

// Waits until `fd` has bytes to receive, has reached its end or failed
// (what the receive after it then reports). A receive blocked in the socket
// itself is woken each time the peer takes in a message this end sent (the
// socket has room to send again), which costs a sleeping reader two
// needless context switches per message; a wait for readability only is
// woken by what it waits for. Interrupted waits are retried.
void WaitUntilReceivable(int fd);

// Waits until one of `count` sockets has bytes to receive or has ended;
// returns its index (the first such one), or -1 when none within timeoutMs
// (negative: without limit). An interrupted wait returns -1 as well.
int WaitUntilAnyReceivable(const int* fds, int count, int timeoutMs);

// One blocking send / receive: bytes moved, or -1 with errno set; receive
// returns 0 at end of stream, also once the socket has been shut down (which
// is how a waiting call is ended). Interrupted calls are retried; SIGPIPE is
// never raised.
ssize_t SendSome(int fd, iovec* parts, int count);
ssize_t ReceiveSome(int fd, void* destination, std::size_t count);

void Shutdown(int fd);
void Close(int fd);

} // namespace Tollmark::Varnock::Channel::UnixSocket
