// The TCP connection under both VISA transports.
#pragma once

#include "runtime/visa/AbortSignal.h"
#include "runtime/visa/Deadline.h"
#include "runtime/visa/VisaStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

// One TCP connection with a receive buffer, as both transports use it. Every
// wait watches the deadline and the abort signal; a deadline or an abort
// answers VI_ERROR_TMO, a peer that closed or reset VI_ERROR_CONN_LOST.
class TcpSocket
{
public:
    TcpSocket(const AbortSignal& abort) : abort_(abort) {}
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects with TCP_NODELAY. A host that cannot be resolved or reached
    // in time answers VI_ERROR_RSRC_NFOUND, an abort VI_ERROR_TMO; `error`
    // says why.
    ViStatus Connect(const std::string& host, std::uint16_t port, const Deadline& deadline,
                     std::string& error);

    ViStatus SendAll(std::string_view data, const Deadline& deadline);
    // `first` and then `second` with one system call where the socket takes
    // them at once (a message and its end, one TCP segment when small).
    ViStatus SendAll(std::string_view first, std::string_view second, const Deadline& deadline);

    // Bytes received but not yet consumed.
    std::string_view Buffered() const { return std::string_view(buffer_).substr(start_); }
    void Consume(std::size_t count);
    // Waits for more bytes and appends them to the buffer.
    ViStatus Fill(const Deadline& deadline);
    // Appends up to `max` bytes to `out`, at least one: those buffered first;
    // with none buffered, waits for more and receives them straight into
    // `out`, past the buffer (up to kDirectReceive at a time).
    ViStatus AppendTo(std::string& out, std::size_t max, const Deadline& deadline);
    static constexpr std::size_t kDirectReceive = 256 * 1024;
    // Copies exactly `count` bytes out (buffered ones first).
    ViStatus ReadExact(char* out, std::size_t count, const Deadline& deadline);
    // Drops `count` bytes without holding more than one chunk in memory.
    ViStatus Skip(std::uint64_t count, const Deadline& deadline);
    // Drops everything buffered or already waiting in the kernel.
    void DiscardPending();

    // Makes waits on this socket in other threads end (they answer
    // VI_ERROR_CONN_LOST); the descriptor stays valid until destruction.
    void Shutdown();
    bool Connected() const { return fd_ >= 0; }
    const std::string& LastError() const { return lastError_; }

private:
    enum class Wait
    {
        Ready,
        TimedOut,
        Aborted,
        Failed,
    };
    Wait WaitFor(short events, const Deadline& deadline);
    // What a transfer waits for and the texts of its failures.
    struct Direction;
    static const Direction kSend;
    static const Direction kReceive;
    // Tries the non-blocking system call `attempt` (its result, errno set)
    // until it moves bytes, again after EINTR and after a wait while the
    // socket would block; `moved` is how many it moved.
    template <class Attempt>
    ViStatus Transfer(const Direction& direction, const Deadline& deadline, Attempt attempt,
                      std::size_t& moved);
    // Waits for bytes and receives up to `room` of them into `into`.
    ViStatus Receive(char* into, std::size_t room, std::size_t& got, const Deadline& deadline);
    ViStatus Lost(std::string why);

    const AbortSignal& abort_;
    int fd_ = -1;
    std::string buffer_;
    std::size_t start_ = 0;
    std::string lastError_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
