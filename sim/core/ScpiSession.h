#pragma once
// One client's SCPI session: executes program messages against the command
// table under the instrument's lock and gives the answer bytes back. It does
// no I/O, so any transport can feed it: a raw socket passes bytes to Feed(),
// which frames them at line feeds; a transport with its own message end
// (HiSLIP's END) passes each complete message to Execute().

#include "sim/core/CommandTable.h"
#include "sim/core/ErrorQueue.h"
#include "sim/core/FaultPlan.h"
#include "sim/core/ScpiFramer.h"
#include "sim/core/SettingStore.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Sim
{

struct Reply
{
    std::string bytes; // answer to send, line feed included; empty: nothing to send
    std::chrono::milliseconds delay{0}; // wait this long before sending it
    bool close = false;                 // drop the connection (after sending nothing)
};

class ScpiSession;

// What a handler sees of the session it runs in.
class Context
{
public:
    Context(ScpiSession& session, SettingStore& store) : session_(session), store_(store) {}

    void Error(int code, const std::string& detail = {});
    void Respond(std::string text);            // one response item; items of a unit join with ','
    void RespondBlock(std::string_view bytes); // a definite-length block
    // A definite-length block written in place: room for `length` bytes at
    // the end of the response, then CloseBlock(written) with the number of
    // them written (at most `length`), which the block's header then gives.
    char* OpenBlock(std::size_t length);
    void CloseBlock(std::size_t written);
    ScpiSession& Session() { return session_; }
    SettingStore& Settings() { return store_; }

    std::string TakeResponse() { return std::exchange(response_, {}); }
    bool Responded() const { return responded_; }
    void ResetUnit()
    {
        response_.clear();
        responded_ = false;
    }

private:
    ScpiSession& session_;
    SettingStore& store_;
    std::string response_;
    bool responded_ = false;
    // Of the block opened last: where its header starts and how long it is.
    std::size_t blockHeaderAt_ = 0;
    std::size_t blockLength_ = 0;
};

class ScpiSession
{
public:
    ScpiSession(const CommandTable& table, SettingStore& store, std::mutex& instrumentLock,
                FaultPlan* faults = nullptr);

    // Frames raw bytes at line feeds and executes every complete message.
    std::vector<Reply> Feed(std::string_view bytes);
    // Executes one complete program message.
    Reply Execute(std::string_view message);
    Reply Execute(const FramedMessage& message);

    bool MidMessage() const { return framer_.MidMessage(); }

    // IEEE 488.2 status of this session.
    void PushError(int code, const std::string& detail = {});
    ErrorQueue& Errors() { return errors_; }
    std::uint8_t& EventStatus() { return esr_; }
    std::uint8_t& EventStatusEnable() { return ese_; }
    std::uint8_t& ServiceRequestEnable() { return sre_; }
    std::uint8_t StatusByte() const;
    void ClearStatus();

private:
    void Dispatch(Context& ctx, const Invocation& inv);

    const CommandTable& table_;
    SettingStore& store_;
    std::mutex& lock_;
    FaultPlan* faults_;
    ScpiFramer framer_;
    ErrorQueue errors_;
    std::uint8_t esr_ = 0;
    std::uint8_t ese_ = 0;
    std::uint8_t sre_ = 0;
    unsigned commandsServed_ = 0;
};

// Stores the single parameter of a setting command as the header's value.
void StoreSetting(Context& ctx, const Invocation& inv);

// *CLS, *ESE, *ESR?, *OPC, *OPC?, *SRE, *STB?, *TST?, *WAI: the common
// commands that concern the session's status, not the instrument.
void AddSessionCommonCommands(CommandTable& table);

} // namespace Tollmark::Varnock::Sim
