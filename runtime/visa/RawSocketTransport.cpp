// SCPI messages over a plain TCP socket, ended by a line feed.
#include "runtime/visa/RawSocketTransport.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime::Visa
{

std::unique_ptr<RawSocketTransport>
RawSocketTransport::Open(const std::string& host, std::uint16_t port, const Deadline& deadline,
                         const AbortSignal& abort, ViStatus& status, std::string& error)
{
    std::unique_ptr<RawSocketTransport> transport(new RawSocketTransport(abort));
    status = transport->socket_.Connect(host, port, deadline, error);
    if (status != kSuccess)
    {
        return nullptr;
    }
    return transport;
}

ViStatus RawSocketTransport::Write(std::string_view message, std::string_view tail,
                                   const Deadline& deadline)
{
    timedOutSinceWrite_ = false;
    return socket_.SendAll(message, tail, deadline);
}

ViStatus RawSocketTransport::Read(std::string& out, std::size_t max, ReadMode mode,
                                  const Deadline& deadline, bool& end)
{
    end = false;
    std::size_t wanted = max;
    while (wanted > 0 && mode == ReadMode::Binary)
    {
        // Bytes as they come, received straight into `out`.
        const std::size_t before = out.size();
        const ViStatus s = socket_.AppendTo(out, wanted, deadline);
        if (s != kSuccess)
        {
            return s;
        }
        wanted -= out.size() - before;
    }
    while (wanted > 0)
    {
        if (socket_.Buffered().empty())
        {
            ViStatus s = socket_.Fill(deadline);
            if (s == kErrorTimeout && mode == ReadMode::Text && !timedOutSinceWrite_ &&
                !abort_.Raised())
            {
                ++lateAnswers_;
                timedOutSinceWrite_ = true;
            }
            if (s != kSuccess)
            {
                return s;
            }
        }
        std::string_view available = socket_.Buffered();
        std::size_t take = std::min(wanted, available.size());
        if (mode == ReadMode::Text)
        {
            std::size_t lf = available.substr(0, take).find('\n');
            if (lf != std::string_view::npos)
            {
                take = lf + 1;
                end = true;
            }
        }
        out.append(available.substr(0, take));
        socket_.Consume(take);
        wanted -= take;
        if (end)
        {
            break;
        }
    }
    return kSuccess;
}

ViStatus RawSocketTransport::Clear(const Deadline& deadline)
{
    // A raw socket has no device clear. The instrument answers in order, so
    // the answers of timed-out queries come before any later one: skip them
    // whole, waiting for them up to the deadline, then drop whatever else
    // has arrived. An answer that has not come by then is taken as never
    // coming (a query the instrument does not answer).
    while (lateAnswers_ > 0)
    {
        if (socket_.Buffered().empty())
        {
            const ViStatus s = socket_.Fill(deadline);
            if (s == kErrorTimeout)
            {
                lateAnswers_ = 0;
                break;
            }
            if (s != kSuccess)
            {
                return s;
            }
        }
        const std::string_view available = socket_.Buffered();
        const std::size_t lf = available.find('\n');
        if (lf == std::string_view::npos)
        {
            socket_.Consume(available.size());
            continue;
        }
        socket_.Consume(lf + 1);
        --lateAnswers_;
    }
    socket_.DiscardPending();
    return kSuccess;
}

ViStatus RawSocketTransport::ReadStatusByte(std::uint8_t&, const Deadline&)
{
    return kErrorOperationNotSupported;
}

} // namespace Tollmark::Varnock::Runtime::Visa
