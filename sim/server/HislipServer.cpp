// The first message of a connection, the Initialize and AsyncInitialize
// handshakes, and the table of open sessions.

#include "sim/server/HislipServer.h"

#include "sim/server/HislipAsyncServer.h"
#include "sim/server/HislipChannel.h"
#include "sim/server/HislipSession.h"
#include "sim/server/HislipSyncServer.h"

#include <algorithm>
#include <stdexcept>

namespace Tollmark::Varnock::Sim
{

using Tollmark::Varnock::Toolkit::Hislip::FatalErrorCode;
using Tollmark::Varnock::Toolkit::Hislip::Header;
using Tollmark::Varnock::Toolkit::Hislip::MessageType;

HislipServer::HislipServer(Instrument& instrument, std::uint16_t port, std::ostream& log,
                           bool verbose, HislipSettings settings)
    : instrument_(instrument), verbose_(verbose), settings_(settings),
      core_(port, " for HiSLIP", log, "hislip: ")
{
    core_.ServeOnlyUser(settings_.onlyUser);
}

void HislipServer::Connection::Interrupt()
{
    channel->Shutdown();
}

void HislipServer::Run(int stopFd)
{
    core_.AcceptUntilStopped(stopFd,
                             [&](int fd, std::uint16_t)
                             {
                                 auto connection = std::make_unique<Connection>();
                                 connection->channel = std::make_shared<HislipChannel>(fd);
                                 connection->channel->SetIdleTimeout(settings_.idleTimeout);
                                 core_.Serve(std::move(connection), [this, stopFd](Connection& c)
                                             { ServeConnection(c.channel, stopFd); });
                             });
    stopping_ = true;
    {
        std::lock_guard<std::mutex> guard(sessionsMutex_);
        for (auto& [id, weak] : sessions_)
            if (auto session = weak.lock())
                session->Close();
    }
    core_.Stop();
}

void HislipServer::ServeConnection(const std::shared_ptr<HislipChannel>& channel, int stopFd)
{
    Header header;
    const auto read = channel->ReadHeader(header);
    if (read == HislipChannel::HeaderRead::Closed)
        return;
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    if (read == HislipChannel::HeaderRead::NoPrologue)
    {
        LogLine("hislip: message without the HiSLIP prologue on a new connection" + from);
        channel->Send(MessageType::FatalError,
                      static_cast<std::uint8_t>(FatalErrorCode::PoorlyFormedHeader), 0,
                      "message without the HiSLIP prologue");
        return;
    }
    if (header.Is(MessageType::Initialize))
        return ServeSync(channel, header, stopFd);
    if (header.Is(MessageType::AsyncInitialize))
        return ServeAsync(channel, header);

    const bool data = header.Is(MessageType::Data) || header.Is(MessageType::DataEnd) ||
                      header.Is(MessageType::Trigger);
    const std::string text =
        TypeText(header) + (data ? " before both channels of a session were open"
                                 : " before Initialize or AsyncInitialize");
    LogLine("hislip: " + text + from);
    channel->Send(MessageType::FatalError,
                  static_cast<std::uint8_t>(data ? FatalErrorCode::ConnectionWithoutBothChannels
                                                 : FatalErrorCode::InvalidInitializationSequence),
                  0, text);
}

std::shared_ptr<HislipServer::Session>
HislipServer::OpenSession(const std::shared_ptr<HislipChannel>& channel)
{
    std::lock_guard<std::mutex> guard(sessionsMutex_);
    for (auto it = sessions_.begin(); it != sessions_.end();)
        it = it->second.expired() ? sessions_.erase(it) : std::next(it);
    if (stopping_ || sessions_.size() >= settings_.maximumSessions)
        return nullptr;
    while (nextSessionId_ == 0 || sessions_.count(nextSessionId_) != 0)
        ++nextSessionId_;
    std::shared_ptr<Session> session;
    try
    {
        session = std::make_shared<Session>();
    }
    catch (const std::runtime_error& e)
    {
        LogLine(std::string("hislip: ") + e.what());
        return nullptr;
    }
    session->id = nextSessionId_++;
    session->tag = "hislip session " + std::to_string(session->id);
    session->sync = channel;
    session->locks = &locks_;
    session->engine = instrument_.NewSession();
    sessions_[session->id] = session;
    return session;
}

void HislipServer::EndSession(Session& session)
{
    session.Close();
    locks_.ReleaseAll(session.id);
    std::lock_guard<std::mutex> guard(sessionsMutex_);
    auto it = sessions_.find(session.id);
    if (it != sessions_.end())
    {
        auto live = it->second.lock();
        if (!live || live.get() == &session)
            sessions_.erase(it);
    }
}

void HislipServer::ServeSync(const std::shared_ptr<HislipChannel>& channel,
                             const Header& initialize, int stopFd)
{
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    auto refuse = [&](FatalErrorCode code, const std::string& text)
    {
        LogLine("hislip: " + text + from);
        channel->Send(MessageType::FatalError, static_cast<std::uint8_t>(code), 0, text);
    };
    if (initialize.payloadLength > settings_.maximumControlPayload)
        return refuse(FatalErrorCode::InvalidInitializationSequence,
                      "Initialize names a sub-address of " +
                          std::to_string(initialize.payloadLength) + " bytes");
    std::string subAddress;
    if (!channel->ReadExact(static_cast<std::size_t>(initialize.payloadLength), subAddress))
        return;
    auto session = OpenSession(channel);
    if (!session)
        return refuse(FatalErrorCode::TooManyClients,
                      "too many clients (at most " + std::to_string(settings_.maximumSessions) +
                          " sessions)");
    const std::uint16_t clientVersion = static_cast<std::uint16_t>(initialize.parameter >> 16);
    const std::uint16_t version =
        std::min(clientVersion, Tollmark::Varnock::Toolkit::Hislip::kProtocolVersion);
    const char vendor[3] = {static_cast<char>((initialize.parameter >> 8) & 0xFF),
                            static_cast<char>(initialize.parameter & 0xFF), 0};
    LogLine(session->tag + " opened by vendor '" + Printable(vendor) + "', version " +
            std::to_string(clientVersion >> 8) + "." + std::to_string(clientVersion & 0xFF) +
            ", sub-address '" + Printable(subAddress) + "'" + from);
    // Control 0: synchronized mode preferred.
    if (channel->Send(MessageType::InitializeResponse, 0,
                      (static_cast<std::uint32_t>(version) << 16) | session->id))
        HislipSyncServer(*this, *session, stopFd).Run();
    EndSession(*session);
    LogLine(session->tag + " ended");
}

void HislipServer::ServeAsync(const std::shared_ptr<HislipChannel>& channel,
                              const Header& asyncInitialize)
{
    const std::uint16_t id = static_cast<std::uint16_t>(asyncInitialize.parameter & 0xFFFF);
    const std::string from = " (port " + std::to_string(channel->PeerPort()) + ")";
    // The session's idleness is its synchronous channel's.
    channel->SetIdleTimeout(std::chrono::milliseconds::zero());
    std::shared_ptr<Session> session;
    if (asyncInitialize.payloadLength <= settings_.maximumControlPayload &&
        channel->Skip(asyncInitialize.payloadLength))
    {
        std::lock_guard<std::mutex> guard(sessionsMutex_);
        auto it = sessions_.find(id);
        if (it != sessions_.end())
            session = it->second.lock();
    }
    bool joined = false;
    if (session)
    {
        std::lock_guard<std::mutex> guard(session->mutex);
        if (!session->async && !session->closing)
        {
            session->async = channel;
            session->asyncJoined = true;
            joined = true;
        }
    }
    if (!joined)
    {
        const std::string text = asyncInitialize.payloadLength > settings_.maximumControlPayload
                                     ? "AsyncInitialize with a payload of " +
                                           std::to_string(asyncInitialize.payloadLength) + " bytes"
                                     : "AsyncInitialize for session " + std::to_string(id) +
                                           (session ? ", whose asynchronous channel is already open"
                                                    : ", which does not exist");
        LogLine("hislip: " + text + from);
        channel->Send(MessageType::FatalError,
                      static_cast<std::uint8_t>(FatalErrorCode::InvalidInitializationSequence), 0,
                      text);
        return;
    }
    const std::uint32_t vendor =
        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(settings_.vendorId[0])) << 8) |
        static_cast<std::uint8_t>(settings_.vendorId[1]);
    if (channel->Send(MessageType::AsyncInitializeResponse, 0, vendor))
        HislipAsyncServer(*this, *session, *channel).Run();
    EndSession(*session);
}

} // namespace Tollmark::Varnock::Sim
