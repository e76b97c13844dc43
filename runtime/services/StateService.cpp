// The runtime state a block asks for and sets (StateService.h).

#include "runtime/services/StateService.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// A plain host name or address: letters, digits, dots, hyphens, colons (IPv6).
bool PlainHost(const std::string& host)
{
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-')
        return false;
    for (const char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
            return false;
    return host.find("..") == std::string::npos;
}

} // namespace

StateService::StateService(Console& console, ResultsStore& results, const Procedure& procedure,
                           BlockStates& blocks)
    : console_(console), results_(results), procedure_(procedure), blocks_(blocks),
      dutFolder_(results.RunFolder())
{
}

std::string StateService::GetTestProcedureName()
{
    return procedure_.name;
}
int StateService::GetGlobalScpiDebugLevel()
{
    std::lock_guard lock(mutex_);
    return scpiDebugLevel_;
}
void StateService::SetGlobalScpiDebugLevel(int level)
{
    std::lock_guard lock(mutex_);
    scpiDebugLevel_ = level;
}
int StateService::GetGlobalLogLevel(const std::string& block)
{
    return blocks_.LogLevel(block);
}
void StateService::SetBlockLogLevel(const std::string& block, int level)
{
    blocks_.SetLogLevel(block, level);
}

std::string StateService::GetPath(int kind)
{
    std::filesystem::path folder;
    if (kind == 1)
        folder = std::filesystem::absolute(procedure_.file).parent_path();
    else if (kind == 6)
    {
        std::lock_guard lock(mutex_);
        folder = dutFolder_;
    }
    else
        throw std::runtime_error("GetPath: kind " + std::to_string(kind) +
                                 " is not known to this runtime (1: procedure folder, 6: DUT "
                                 "result folder)");
    std::filesystem::create_directories(folder);
    auto text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

std::string StateService::GetFirmwareVersion(const std::string& block)
{
    return blocks_.Firmware(block);
}
void StateService::SetFirmwareVersion(const std::string& block, const std::string& version)
{
    blocks_.SetFirmware(block, version);
}

void StateService::SequencerAbort(const std::string& block, int reason)
{
    console_.Message(Console::Level::Error, block,
                     "asks to abort the run (reason " + std::to_string(reason) + ")");
    sequencerAbort_ = true;
}

void StateService::WaitAll(const std::string&)
{
    // Every call of this runtime completes before it answers: nothing is pending.
}

void StateService::SetDutFolderName(const std::string& block, const std::string& folder)
{
    const std::filesystem::path name(folder);
    if (folder.empty() || name.is_absolute() || folder.find("..") != std::string::npos ||
        folder.find('/') != std::string::npos || folder.find('\\') != std::string::npos)
        throw std::runtime_error("SetDutFolderName: \"" + folder + "\" is not a plain folder name");
    std::lock_guard lock(mutex_);
    dutFolder_ = results_.RunFolder() / folder;
    console_.Message(Console::Level::Detail, block, "DUT result folder " + dutFolder_.string());
}

bool StateService::RemoteCopy(const std::string& block, const std::string& source,
                              const std::string& host, const std::string&)
{
    if (!PlainHost(host))
    {
        console_.Message(Console::Level::Error, block,
                         "RemoteCopy: \"" + host + "\" is not a plain host name or address");
        return false;
    }
    auto path = source;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::filesystem::path from(path);
    if (from.is_relative())
        from = std::filesystem::absolute(procedure_.file).parent_path() / from;
    std::error_code error;
    if (!std::filesystem::is_regular_file(from, error))
    {
        console_.Message(Console::Level::Warning, block,
                         "RemoteCopy: " + from.string() + " is not there");
        return false;
    }
    const auto folder = results_.RunFolder() / "remote" / host;
    std::filesystem::create_directories(folder, error);
    std::filesystem::copy_file(from, folder / from.filename(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        console_.Message(Console::Level::Error, block, "RemoteCopy: " + error.message());
        return false;
    }
    console_.Message(Console::Level::Detail, block,
                     "copied " + from.string() + " to " + (folder / from.filename()).string());
    return true;
}

} // namespace Tollmark::Varnock::Runtime
