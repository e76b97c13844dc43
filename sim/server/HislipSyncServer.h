#pragma once
// The synchronous channel of one HiSLIP session: Data and DataEnd payloads
// stream into the session's framer, each complete message runs on its SCPI
// engine, and the answer goes back as Data pieces ending in DataEnd; device
// clear and the session's idleness are handled here too.

#include "sim/core/ScpiFramer.h"
#include "sim/server/HislipSession.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Sim
{

// The synchronous channel of one session: program messages in, answers out.
class HislipSyncServer
{
public:
    HislipSyncServer(HislipServer& server, HislipServer::Session& session, int stopFd)
        : server_(server), session_(session), channel_(*session.sync), stopFd_(stopFd)
    {
    }

    void Run();

private:
    // False when the session ends.
    bool TakeData(const Toolkit::Hislip::Header& header);
    void EndOfMessage();
    void Execute(const FramedMessage& message);
    bool WaitFor(std::chrono::milliseconds delay);
    void Answer(const std::string& bytes);
    void CompleteClear();
    bool Discarding() const { return ending_ || session_.clearing || session_.closing; }
    void Log(const std::string& text) { server_.LogLine(session_.tag + text); }

    HislipServer& server_;
    HislipServer::Session& session_;
    HislipChannel& channel_;
    int stopFd_;
    ScpiFramer framer_;
    std::uint32_t messageId_ = Tollmark::Varnock::Toolkit::Hislip::kInitialMessageId;
    bool ending_ = false;
};

} // namespace Tollmark::Varnock::Sim
