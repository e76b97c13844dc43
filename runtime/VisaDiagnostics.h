// What a run tells about its VISA sessions.
#pragma once

#include "runtime/Console.h"
#include "runtime/results/RunSetup.h"
#include "runtime/visa/VisaSessionManager.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// What the runtime tells about its VISA sessions: every failed operation as
// a warning on the console (operation, command, resource, time-out, status),
// the last failure of each block's running step for its failure text, and
// with an I/O trace every operation with its times in io/<block>.log, and
// each instrument's identity and options as its block read them.
class VisaDiagnostics
{
public:
    // Longest part of the data of one operation a trace line shows.
    static constexpr std::size_t kTracedBytes = 1024;

    VisaDiagnostics(Console& console, Visa::VisaSessionManager& visa);
    ~VisaDiagnostics();
    VisaDiagnostics(const VisaDiagnostics&) = delete;
    VisaDiagnostics& operator=(const VisaDiagnostics&) = delete;

    // Writes the I/O trace of every block into `folder` from now on.
    void TraceInto(const std::filesystem::path& folder);
    // A block's open gave it this connection.
    void Opened(int conn, const std::string& block);
    // A block's step starts: its failures so far are forgotten.
    void StepStarted(const std::string& block);
    // The last failed VISA operation of the block's running step, or "".
    std::string LastFailure(const std::string& block);
    // The *IDN? and *OPT? answers each connection got, in the order opened.
    std::vector<InstrumentIdentity> Instruments();

private:
    struct TraceFile;
    void OnFailure(int conn, const std::string& text);
    void OnOperation(const Visa::VisaSessionManager::TraceEvent& event);
    void WriteTraceLocked(const std::string& block, const std::string& line);
    void NoteIdentityLocked(const Visa::VisaSessionManager::TraceEvent& event);

    Console& console_;
    Visa::VisaSessionManager& visa_;
    std::mutex mutex_;
    std::map<int, std::string> blockOfConnection_;
    std::map<int, std::string> failureBeforeOpen_; // an open's failure, before Opened
    std::map<int, std::vector<std::string>> traceBeforeOpen_;
    std::map<std::string, std::string> lastFailure_;
    std::filesystem::path traceFolder_;
    std::map<std::string, std::unique_ptr<TraceFile>> traceFiles_;
    struct Identity
    {
        InstrumentIdentity seen;
        bool optionsAsked = false; // "*OPT?" written, its answer the next read
    };
    std::map<int, Identity> identities_;
};

} // namespace Tollmark::Varnock::Runtime
