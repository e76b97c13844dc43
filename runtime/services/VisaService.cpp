// The blocks' VISA sessions (VisaService.h).

#include "runtime/services/VisaService.h"

namespace Tollmark::Varnock::Runtime
{

// Passes the blocks' VISA calls on to the session manager, or answers them itself for connections
// that have no instrument. VisaOpenConn makes that choice once, from the block's emulation state,
// and records an emulated connection's id in a set. The later calls look up only the id, so a
// connection stays what it was when opened, even if the block's mode changes. Emulated calls
// report status 0 with empty or zero data, so a block can run through without hardware. The mutex
// guards the set and the id counter, and is not held during calls into the session manager.
VisaService::VisaService(Console& console, BlockStates& blocks) : console_(console), blocks_(blocks)
{
}

// Takes the non-recursive mutex itself, so a caller must not already hold it.
bool VisaService::Emulated(int conn)
{
    std::lock_guard lock(mutex_);
    return emulatedConnections_.count(conn) != 0;
}

Link::VisaOpened VisaService::VisaOpenConn(const std::string& resource, const std::string& block,
                                           int timeoutMs)
{
    if (blocks_.Emulation(block))
    {
        // An instance in emulation mode gets a connection without an instrument.
        std::lock_guard lock(mutex_);
        // Ids count up from 1,000,000 and are not reused after a close. This path ends before the
        // simulator look-up, the diagnostics and the console message.
        const int conn = nextEmulatedConnection_++;
        emulatedConnections_.insert(conn);
        return {0, conn};
    }
    std::string target = resource;
    // A resource the simulator does not stand for keeps its own name, as does every resource when
    // no simulator is set.
    if (simulator_)
        if (const auto sim = simulator_->ResourceFor(resource))
            target = *sim;
    int conn = 0;
    const auto status = visa_.VisaOpenConn(target, timeoutMs, conn);
    diagnostics_.Opened(conn, block);
    console_.Message(status < 0 ? Console::Level::Error : Console::Level::Detail, block,
                     "VISA open " + target +
                         (status < 0 ? " failed: " + visa_.LastErrorText(conn)
                                     : " as connection " + std::to_string(conn)));
    return {status, conn};
}

int VisaService::VisaCloseConn(int conn)
{
    // The look-up releases the mutex before the block below locks it again; holding it across both
    // would deadlock. Once erased, the id counts as a session manager id.
    if (Emulated(conn))
    {
        std::lock_guard lock(mutex_);
        emulatedConnections_.erase(conn);
        return 0;
    }
    return visa_.VisaCloseConn(conn);
}

Link::VisaText VisaService::VisaQueryConn(int conn, const std::string& command, int mode)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaQueryConn(conn, command, answer.text, mode);
    return answer;
}

Link::VisaText VisaService::VisaReadConn(int conn, int mode)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaReadConn(conn, answer.text, mode);
    return answer;
}

Link::VisaText VisaService::VisaReadConnBinary(int conn, int length)
{
    if (Emulated(conn))
        return {0, {}};
    Link::VisaText answer;
    answer.status = visa_.VisaReadConnBinary(conn, length, answer.text);
    return answer;
}

int VisaService::VisaWriteConn(int conn, int declaredLength, std::string_view data)
{
    if (Emulated(conn))
        return 0;
    return visa_.VisaWriteConn(conn, data, declaredLength);
}

int VisaService::VisaWriteAndWaitTillDone(int conn, std::string_view command, int timeoutMs,
                                          bool flag)
{
    if (Emulated(conn))
        return 0;
    return visa_.VisaWriteAndWaitTillDone(conn, command, timeoutMs, flag);
}

int VisaService::VisaGetStatus(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaGetStatus(conn);
}
void VisaService::VisaResetStatus(int conn)
{
    if (!Emulated(conn))
        visa_.VisaResetStatus(conn);
}
bool VisaService::VisaCheckOption(int conn, const std::string& option)
{
    // An emulated connection reports every option as absent.
    return !Emulated(conn) && visa_.VisaCheckOption(conn, option);
}
std::string VisaService::VisaGetSavedErrors(int conn, int mode)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetSavedErrors(conn, mode);
}
int VisaService::VisaSaveErrorQueue(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaSaveErrorQueue(conn);
}
std::string VisaService::VisaGetResource(int conn)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetResource(conn);
}
int VisaService::VisaConnSetAttr(int conn, std::uint32_t attribute, std::uint64_t value)
{
    return Emulated(conn) ? 0 : visa_.VisaConnSetAttr(conn, attribute, value);
}
Link::VisaAttribute VisaService::VisaConnGetAttr(int conn, std::uint32_t attribute)
{
    if (Emulated(conn))
        return {0, 0};
    unsigned long long value = 0;
    const auto status = visa_.VisaConnGetAttr(conn, attribute, value);
    return {status, value};
}
int VisaService::VisaGetSession(int conn)
{
    // The emulated id doubles as its session number, so the caller gets a nonzero value that
    // differs between connections.
    return Emulated(conn) ? conn : visa_.VisaGetSession(conn);
}
int VisaService::VisaGetBufferSize(int conn)
{
    return Emulated(conn) ? 0 : visa_.VisaGetBufferSize(conn);
}
std::string VisaService::VisaGetBuffer(int conn, int size)
{
    return Emulated(conn) ? std::string() : visa_.VisaGetBuffer(conn, size);
}

} // namespace Tollmark::Varnock::Runtime
