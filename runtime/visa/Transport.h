// What a VISA session needs of its transport.
#pragma once

#include "runtime/visa/Deadline.h"
#include "runtime/visa/VisaStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Runtime::Visa
{

// How a read finds the end of a message: a raw socket has no END, so a text
// read ends after the line feed while a binary read takes bytes as they come;
// HiSLIP ends every message with its END in both modes.
enum class ReadMode
{
    Text,
    Binary,
};

// One instrument connection as the session sees it: whole messages out,
// message bytes in. A transport is used by one thread at a time; only
// Shutdown() may come from another.
class Transport
{
public:
    virtual ~Transport() = default;

    // Sends message and then tail (a terminator, a query appended to the
    // command) as one complete message, END after its last byte; the two
    // parts are not joined in memory first.
    virtual ViStatus Write(std::string_view message, std::string_view tail,
                           const Deadline& deadline) = 0;

    // Appends up to `max` bytes of the message being received to `out` and
    // returns once `max` bytes are there or the message ended (`end` true).
    virtual ViStatus Read(std::string& out, std::size_t max, ReadMode mode,
                          const Deadline& deadline, bool& end) = 0;

    // Brings the connection back into step after a timed-out or aborted
    // exchange, so that a late answer is not taken for the next one.
    virtual ViStatus Clear(const Deadline& deadline) = 0;

    // The instrument's status byte.
    virtual ViStatus ReadStatusByte(std::uint8_t& statusByte, const Deadline& deadline) = 0;

    // Ends waits in progress from another thread (they fail).
    virtual void Shutdown() = 0;

    // Why the last failure happened, for logs.
    virtual std::string LastError() const = 0;
};

} // namespace Tollmark::Varnock::Runtime::Visa
