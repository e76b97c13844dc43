#pragma once

// The instrument side of a HiSLIP session for the tests: the two channels of
// one client, message reads and writes, and the opening exchange.

#include "tests/visa/FakeInstrument.h"
#include "toolkit/hislip/HislipCodec.h"

#include <memory>
#include <string>

namespace VisaTest
{

struct HislipMessage
{
    bool ok = false; // false: the channel closed or gave up
    Tollmark::Varnock::Toolkit::Hislip::Header header;
    std::string payload;

    bool Is(Tollmark::Varnock::Toolkit::Hislip::MessageType t) const { return ok && header.Is(t); }
};

HislipMessage ReadHislip(FakeConnection& channel);
void SendHislip(FakeConnection& channel, Tollmark::Varnock::Toolkit::Hislip::MessageType type,
                std::uint8_t control, std::uint32_t parameter, const std::string& payload = {});

struct FakeHislipPeer
{
    std::unique_ptr<FakeConnection> sync;
    std::unique_ptr<FakeConnection> async;
    std::string subAddress;
    std::uint16_t clientVersion = 0;
    std::uint64_t clientMaximum = 0;

    // Accepts both channels and answers the opening with `sessionId` and the
    // maximum message size `maximum`; false when the client did not follow
    // the protocol.
    bool Open(FakeInstrument& server, std::uint16_t sessionId = 0x1234,
              std::uint64_t maximum = 1 << 20);
    // Reads one whole message from the client (Data pieces up to DataEnd);
    // `id` is the DataEnd's message id.
    std::string ReadCommand(std::uint32_t* id = nullptr);
    void Answer(const std::string& text, std::uint32_t id);
    // Plays the instrument's part of a device clear; false when the client
    // did not follow the protocol.
    bool ServeDeviceClear();
    void WaitForClose();
};

} // namespace VisaTest
