// The raw-socket transport of a VISA session.
#pragma once

#include "runtime/visa/TcpSocket.h"
#include "runtime/visa/Transport.h"

#include <memory>

namespace Tollmark::Varnock::Runtime::Visa
{

// SCPI over a plain TCP socket: a message ends with a line feed.
class RawSocketTransport final : public Transport
{
public:
    // Connects; on failure answers the status and leaves `error` set.
    static std::unique_ptr<RawSocketTransport> Open(const std::string& host, std::uint16_t port,
                                                    const Deadline& deadline,
                                                    const AbortSignal& abort, ViStatus& status,
                                                    std::string& error);

    ViStatus Write(std::string_view message, std::string_view tail,
                   const Deadline& deadline) override;
    ViStatus Read(std::string& out, std::size_t max, ReadMode mode, const Deadline& deadline,
                  bool& end) override;
    ViStatus Clear(const Deadline& deadline) override;
    ViStatus ReadStatusByte(std::uint8_t& statusByte, const Deadline& deadline) override;
    void Shutdown() override { socket_.Shutdown(); }
    std::string LastError() const override { return socket_.LastError(); }

private:
    explicit RawSocketTransport(const AbortSignal& abort) : abort_(abort), socket_(abort) {}
    const AbortSignal& abort_;
    TcpSocket socket_;
    // Text answers whose read timed out: each is still on its way and ends
    // with a line feed. Counted once per exchange (a write starts one); a
    // wait ended by an abort counts not, as it says nothing of the answer.
    unsigned lateAnswers_ = 0;
    bool timedOutSinceWrite_ = false;
};

} // namespace Tollmark::Varnock::Runtime::Visa
