#include "runtime/visa/RawSocketTransport.h"

#include <algorithm>

namespace Varnock::Runtime::Visa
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
    const ViStatus s = socket_.SendAll(message, deadline);
    return s != kSuccess || tail.empty() ? s : socket_.SendAll(tail, deadline);
}

ViStatus RawSocketTransport::Read(std::string& out, std::size_t max, ReadMode mode,
                                  const Deadline& deadline, bool& end)
{
    end = false;
    std::size_t wanted = max;
    while (wanted > 0)
    {
        if (socket_.Buffered().empty())
        {
            ViStatus s = socket_.Fill(deadline);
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

ViStatus RawSocketTransport::Clear(const Deadline&)
{
    // A raw socket has no device clear: drop what has arrived so far. An
    // answer that comes later still than this is read by the next read.
    socket_.DiscardPending();
    return kSuccess;
}

ViStatus RawSocketTransport::ReadStatusByte(std::uint8_t&, const Deadline&)
{
    return kErrorOperationNotSupported;
}

} // namespace Varnock::Runtime::Visa
