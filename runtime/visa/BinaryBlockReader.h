// An answer that may be a binary block: its data bytes only.
#pragma once

#include "runtime/visa/Deadline.h"
#include "runtime/visa/VisaStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Runtime::Visa
{

class InstrumentSession;

// One read of a definite-length (#<n><len>) or indefinite (#0) block through
// a session's reads, within one deadline: only the block's data bytes, at
// most `cap` of them; the bytes past the cap and the line feed after the
// block are read and dropped. An answer that is not a block comes back as
// it is.
class BinaryBlockReader
{
public:
    BinaryBlockReader(InstrumentSession& session, const Deadline& deadline, std::size_t cap);
    ViStatus Read(std::string& data);

private:
    // The parts after "#<digit>"; `end` is whether the message has ended.
    ViStatus ReadIndefinite(std::string& data, bool end);
    ViStatus ReadLength(std::size_t digits, bool& end, std::uint64_t& length);
    ViStatus ReadData(std::string& data, std::uint64_t length, bool& end);

    InstrumentSession& session_;
    Deadline deadline_;
    std::size_t cap_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
