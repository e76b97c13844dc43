#pragma once
// A listening TCP socket on 127.0.0.1, shared by the raw and HiSLIP servers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Sim
{

// Owns the listening socket: closed with it.
struct LoopbackListener
{
    LoopbackListener() = default;
    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&&) = delete;
    ~LoopbackListener();

    int fd = -1;
    std::uint16_t port = 0; // the port bound (a free one when 0 was asked for)
};

// Binds and listens at once; throws std::runtime_error naming `what` and the port.
LoopbackListener ListenOnLoopback(std::uint16_t port, const std::string& what);

// The accept loop of both servers: waits for a connection or a stop, hands
// each accepted socket (close-on-exec) and its peer's port to `accepted`, and
// returns once stopFd becomes readable. A failing poll is handed to `failed`
// with its text and ends the loop; a failing accept is passed over.
void RunAcceptLoop(int listenFd, int stopFd,
                   const std::function<void(int fd, std::uint16_t peerPort)>& accepted,
                   const std::function<void(const std::string& text)>& failed);

// Whether a connection accepted from `peerPort` may be served: with
// `onlyUser`, only when its peer runs as that user. A refused one is closed at
// once, before any byte is read or sent, and `refusal` tells why, for the log.
bool AdmitPeer(int fd, std::uint16_t peerPort, std::optional<std::uint32_t> onlyUser,
               std::string& refusal);

// How long a client may leave the instrument waiting, so that a forgotten
// one cannot hold a connection slot for ever; zero: without limit.
inline constexpr std::chrono::milliseconds kDefaultIdleTimeout = std::chrono::minutes(5);

// Receives and sends on `fd` fail with EAGAIN once nothing has moved for
// `idle` (zero: never).
void SetSocketIdleTimeout(int fd, std::chrono::milliseconds idle);

// Receives on `fd` fail with EAGAIN once nothing has come for `wait` (zero:
// never); sends keep their time-out.
void SetSocketReceiveTimeout(int fd, std::chrono::milliseconds wait);

// "300 s" or "250 ms", for log lines.
std::string DurationText(std::chrono::milliseconds duration);

} // namespace Tollmark::Varnock::Sim
