#pragma once
// The asynchronous channel of one HiSLIP session: device clear, status
// queries, locks, message sizes and remote/local control, served on a
// thread of its own while the synchronous channel executes.

#include "sim/server/HislipSession.h"

#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Sim
{

// The asynchronous channel of one session.
class HislipAsyncServer
{
public:
    HislipAsyncServer(HislipServer& server, HislipServer::Session& session, HislipChannel& channel)
        : server_(server), session_(session), channel_(channel)
    {
    }

    void Run();

private:
    // False when the session ends.
    bool Handle(const Toolkit::Hislip::Header& header, const std::string& payload);
    std::uint8_t StatusByte(const Toolkit::Hislip::Header& query);
    void Log(const std::string& text) { server_.LogLine(session_.tag + text); }

    HislipServer& server_;
    HislipServer::Session& session_;
    HislipChannel& channel_;
};

} // namespace Tollmark::Varnock::Sim
