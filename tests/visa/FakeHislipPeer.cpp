#include "tests/visa/FakeHislipPeer.h"

using namespace Tollmark::Varnock::Toolkit::Hislip;

namespace VisaTest
{

HislipMessage ReadHislip(FakeConnection& channel)
{
    HislipMessage m;
    std::string header = channel.ReadBytes(kHeaderSize);
    if (header.size() != kHeaderSize ||
        !DecodeHeader(reinterpret_cast<const std::uint8_t*>(header.data()), m.header))
    {
        return m;
    }
    m.payload = channel.ReadBytes(static_cast<std::size_t>(m.header.payloadLength));
    m.ok = m.payload.size() == m.header.payloadLength;
    return m;
}

void SendHislip(FakeConnection& channel, MessageType type, std::uint8_t control,
                std::uint32_t parameter, const std::string& payload)
{
    channel.Send(EncodeMessage(type, control, parameter, payload));
}

bool FakeHislipPeer::Open(FakeInstrument& server, std::uint16_t sessionId, std::uint64_t maximum)
{
    sync = server.Accept();
    if (!sync)
    {
        return false;
    }
    HislipMessage init = ReadHislip(*sync);
    if (!init.Is(MessageType::Initialize))
    {
        return false;
    }
    clientVersion = ServerVersion(init.header.parameter);
    subAddress = init.payload;
    SendHislip(*sync, MessageType::InitializeResponse, 0,
               (static_cast<std::uint32_t>(kProtocolVersion) << 16) | sessionId);
    async = server.Accept();
    if (!async)
    {
        return false;
    }
    HislipMessage asyncInit = ReadHislip(*async);
    if (!asyncInit.Is(MessageType::AsyncInitialize) || asyncInit.header.parameter != sessionId)
    {
        return false;
    }
    SendHislip(*async, MessageType::AsyncInitializeResponse, 0, ('T' << 8) | 'S');
    HislipMessage size = ReadHislip(*async);
    if (!size.Is(MessageType::AsyncMaximumMessageSize) || size.payload.size() != 8)
    {
        return false;
    }
    clientMaximum = DecodeU64(reinterpret_cast<const std::uint8_t*>(size.payload.data()));
    auto bytes = EncodeU64(maximum);
    SendHislip(*async, MessageType::AsyncMaximumMessageSizeResponse, 0, 0,
               std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

std::string FakeHislipPeer::ReadCommand(std::uint32_t* id)
{
    std::string text;
    for (;;)
    {
        HislipMessage m = ReadHislip(*sync);
        if (!m.ok)
        {
            return text;
        }
        if (m.Is(MessageType::Data) || m.Is(MessageType::DataEnd))
        {
            text += m.payload;
        }
        if (m.Is(MessageType::DataEnd))
        {
            if (id != nullptr)
            {
                *id = m.header.parameter;
            }
            return text;
        }
    }
}

void FakeHislipPeer::Answer(const std::string& text, std::uint32_t id)
{
    SendHislip(*sync, MessageType::DataEnd, 0, id, text);
}

bool FakeHislipPeer::ServeDeviceClear()
{
    if (!ReadHislip(*async).Is(MessageType::AsyncDeviceClear))
    {
        return false;
    }
    SendHislip(*async, MessageType::AsyncDeviceClearAcknowledge, 0, 0);
    if (!ReadHislip(*sync).Is(MessageType::DeviceClearComplete))
    {
        return false;
    }
    SendHislip(*sync, MessageType::DeviceClearAcknowledge, 0, 0);
    return true;
}

void FakeHislipPeer::WaitForClose()
{
    if (sync)
    {
        sync->WaitForClose();
    }
    if (async)
    {
        async->WaitForClose();
    }
}

} // namespace VisaTest
