// The console warnings, step failure texts and I/O trace of the VISA
// sessions.
#include "runtime/VisaDiagnostics.h"

#include "runtime/visa/ShownText.h"

#include "toolkit/text/TextHelpers.h"

#include "toolkit/platform/ExclusiveFile.h"

#include <ctime>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// "2026-12-24T20:31:05.123456", local time.
std::string WallClock(std::chrono::system_clock::time_point when)
{
    const auto seconds = std::chrono::system_clock::to_time_t(when);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() %
        1'000'000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[48];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%06lld", static_cast<long long>(micros));
    return text;
}

// A block name as a file name: what is not a letter, digit, - or _ becomes _.
std::string FileNameOf(const std::string& block)
{
    std::string name = block;
    for (auto& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    return name;
}

} // namespace

struct VisaDiagnostics::TraceFile
{
    std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ExclusiveFile> file;
};

VisaDiagnostics::VisaDiagnostics(Console& console, Visa::VisaSessionManager& visa)
    : console_(console), visa_(visa)
{
    visa_.SetLogger([this](int conn, const std::string& text) { OnFailure(conn, text); });
    // Always on: the instruments' identities are kept for the report.
    visa_.SetTracer([this](const Visa::VisaSessionManager::TraceEvent& event)
                    { OnOperation(event); });
}

VisaDiagnostics::~VisaDiagnostics()
{
    visa_.SetLogger(nullptr);
    visa_.SetTracer(nullptr);
}

void VisaDiagnostics::TraceInto(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    {
        std::lock_guard lock(mutex_);
        traceFolder_ = folder;
    }
}

void VisaDiagnostics::Opened(int conn, const std::string& block)
{
    std::lock_guard lock(mutex_);
    blockOfConnection_[conn] = block;
    if (const auto found = failureBeforeOpen_.find(conn); found != failureBeforeOpen_.end())
    {
        lastFailure_[block] = found->second;
        failureBeforeOpen_.erase(found);
    }
    if (const auto found = traceBeforeOpen_.find(conn); found != traceBeforeOpen_.end())
    {
        for (const auto& line : found->second)
            WriteTraceLocked(block, line);
        traceBeforeOpen_.erase(found);
    }
}

void VisaDiagnostics::StepStarted(const std::string& block)
{
    std::lock_guard lock(mutex_);
    lastFailure_.erase(block);
}

std::string VisaDiagnostics::LastFailure(const std::string& block)
{
    std::lock_guard lock(mutex_);
    const auto found = lastFailure_.find(block);
    return found == lastFailure_.end() ? std::string() : found->second;
}

void VisaDiagnostics::OnFailure(int conn, const std::string& text)
{
    std::string block;
    {
        std::lock_guard lock(mutex_);
        if (const auto found = blockOfConnection_.find(conn); found != blockOfConnection_.end())
        {
            block = found->second;
            lastFailure_[block] = text;
        }
        else
            failureBeforeOpen_[conn] = text;
    }
    console_.Message(Console::Level::Warning, "visa",
                     (block.empty() ? "" : block + " ") + "connection " + std::to_string(conn) +
                         ": " + text);
}

std::vector<InstrumentIdentity> VisaDiagnostics::Instruments()
{
    std::lock_guard lock(mutex_);
    std::vector<InstrumentIdentity> instruments;
    for (auto& [conn, identity] : identities_)
        if (!identity.seen.identity.empty() || !identity.seen.options.empty())
        {
            auto seen = identity.seen;
            if (const auto block = blockOfConnection_.find(conn); block != blockOfConnection_.end())
                seen.block = block->second;
            instruments.push_back(std::move(seen));
        }
    return instruments;
}

void VisaDiagnostics::NoteIdentityLocked(const Visa::VisaSessionManager::TraceEvent& event)
{
    const auto command = [&](std::string_view wanted)
    { return event.sent.substr(0, wanted.size()) == wanted; };
    const auto answer = [&] { return std::string(Toolkit::Text::Trim(event.received)); };
    if (event.operation == "VisaOpenConn")
    {
        identities_[event.conn].seen.resource = std::string(event.resource);
        return;
    }
    const auto found = identities_.find(event.conn);
    if (found == identities_.end() || event.status < 0)
        return;
    auto& identity = found->second;
    if (event.operation == "VisaQueryConn" && command("*IDN?"))
        identity.seen.identity = answer();
    else if (event.operation == "VisaQueryConn" && command("*OPT?"))
        identity.seen.options = answer();
    else if (event.operation == "VisaWriteConn")
        identity.optionsAsked = command("*OPT?");
    else if (event.operation == "VisaReadConn" && identity.optionsAsked)
    {
        identity.seen.options = answer();
        identity.optionsAsked = false;
    }
}

void VisaDiagnostics::OnOperation(const Visa::VisaSessionManager::TraceEvent& event)
{
    {
        std::lock_guard lock(mutex_);
        NoteIdentityLocked(event);
        if (traceFolder_.empty())
            return;
    }
    std::string line = WallClock(event.started) + " " + std::to_string(event.duration.count()) +
                       " us conn " + std::to_string(event.conn) + " " +
                       std::string(event.operation);
    if (event.operation == "VisaOpenConn")
        line += " '" + std::string(event.resource) + "'";
    if (!event.sent.empty())
        line += " > " + Visa::ShownText(event.sent, kTracedBytes);
    if (!event.received.empty())
        line += " < " + Visa::ShownText(event.received, kTracedBytes);
    line += " " + Visa::StatusText(event.status);
    std::lock_guard lock(mutex_);
    if (const auto found = blockOfConnection_.find(event.conn); found != blockOfConnection_.end())
        WriteTraceLocked(found->second, line);
    else
        traceBeforeOpen_[event.conn].push_back(std::move(line));
}

void VisaDiagnostics::WriteTraceLocked(const std::string& block, const std::string& line)
{
    if (traceFolder_.empty())
        return;
    auto& trace = traceFiles_[block];
    if (!trace)
    {
        trace = std::make_unique<TraceFile>();
        const auto path = traceFolder_ / (FileNameOf(block) + ".log");
        // Made by this run alone: nothing at its name is written through.
        std::string error;
        trace->file = Tollmark::Varnock::Toolkit::Platform::ExclusiveFile::Create(path, error);
        if (!trace->file)
            console_.Message(Console::Level::Warning, "runtime",
                             "the I/O trace " + path.string() + " cannot be written: " + error);
    }
    if (!trace->file)
        return;
    trace->file->Write(line + "\n");
}

} // namespace Tollmark::Varnock::Runtime
