// One open instrument connection and its message rules.
#pragma once

#include "runtime/visa/ResourceString.h"
#include "runtime/visa/Transport.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Runtime::Visa
{

// What this layer holds for one open instrument connection and the message
// rules on top of its transport: line feeds, answer limits, binary blocks,
// the completion wait, options and the saved error queue. Not thread-safe;
// the session manager serialises the calls.
class InstrumentSession
{
public:
    // The longest answer kept when the caller sets no limit; the rest of such
    // an answer is read and dropped and the read answers VI_SUCCESS_MAX_CNT.
    static constexpr std::size_t kMaxAnswerBytes = 128u * 1024 * 1024;
    // The saved error queue stops after this many entries per save.
    static constexpr int kMaxSavedErrors = 100;

    InstrumentSession(std::unique_ptr<Transport> transport, TransportKind kind,
                      std::uint64_t timeoutMs);

    // `binary` false: a text, sent with a line feed added.
    // A text (binary false) goes with tail after it, by default its line feed.
    ViStatus Write(std::string_view data, bool binary, std::string_view tail = "\n");
    // mode: the largest number of characters kept (negative: no limit); the
    // rest of the answer is read and dropped. The line feed is kept.
    ViStatus Read(std::string& reply, int mode);
    ViStatus Query(std::string_view command, std::string& reply, int mode);
    // A definite-length (#<n><len>) or indefinite (#0) block: only its data
    // bytes, at most maxBytes of them (0 or less: no limit). An answer that
    // is not a block comes back as it is.
    ViStatus ReadBinary(std::string& data, int maxBytes);
    // The command followed by "*OPC?", the answer awaited within timeoutMs
    // (or without limit).
    ViStatus WriteAndWaitTillDone(std::string_view command, int timeoutMs, bool waitForever);
    // Asks "*OPT?" the first time only.
    ViStatus CheckOption(std::string_view option, bool& present);
    // Reads "SYST:ERR?" until the code 0 answer, at most kMaxSavedErrors
    // times; `saved` is the number of entries held afterwards.
    ViStatus SaveErrorQueue(int& saved);
    // The saved entries, line feed between them, at most `mode` characters
    // (negative: no limit); entries handed out are forgotten, the rest stay.
    std::string TakeSavedErrors(int mode);

    ViStatus SetAttribute(std::uint32_t attribute, std::uint64_t value);
    ViStatus GetAttribute(std::uint32_t attribute, std::uint64_t& value) const;

    // The read-out of what the instrument has sent and nobody has read,
    // without waiting for more.
    ViStatus BufferSize(std::size_t& size);
    std::string TakeBuffer(std::size_t size);

    ViStatus ReadStatusByte(std::uint8_t& statusByte);

    void Shutdown() { transport_->Shutdown(); }
    // Why the last failure happened.
    const std::string& LastError() const { return lastError_; }

private:
    // The binary block of ReadBinary is read with the reads below.
    friend class BinaryBlockReader;
    // What one read of the transport asks for.
    static constexpr std::size_t kReadChunk = 64 * 1024;

    ViStatus ReadAnswer(std::string& out, std::size_t cap, ReadMode mode, const Deadline& deadline,
                        bool& truncated);
    ViStatus SkipRest(ReadMode mode, const Deadline& deadline);
    ViStatus ReadBytes(std::string& out, std::size_t count, const Deadline& deadline, bool& end);
    ViStatus Failed(ViStatus status, std::string why = {});
    Deadline SessionDeadline() const { return Deadline::FromTimeoutMs(timeoutMs_); }

    std::unique_ptr<Transport> transport_;
    TransportKind kind_;
    std::uint64_t timeoutMs_;
    bool needsClear_ = false;
    bool optionsKnown_ = false;
    std::vector<std::string> options_;
    std::vector<std::string> savedErrors_;
    std::string unreadBuffer_;
    std::string lastError_;
};

} // namespace Tollmark::Varnock::Runtime::Visa
