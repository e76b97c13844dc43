#include "runtime/SimulatorProcess.h"

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace Varnock::Runtime
{
namespace
{

using Tollmark::Varnock::Common::Platform::ChildProcess;
using namespace std::chrono_literals;

bool SpeaksHislip(const std::filesystem::path& program)
{
    std::mutex mutex;
    std::string help;
    auto probe = ChildProcess::Start({program.string(), "--help"}, {},
                                     [&](ChildProcess::Stream, const std::string& line)
                                     {
                                         std::lock_guard lock(mutex);
                                         help += line + "\n";
                                     });
    probe->WaitFor(10s);
    std::lock_guard lock(mutex);
    return help.find("--hislip-port") != std::string::npos;
}

// The port number after `key` in the listening line ("listening raw=5025 hislip=4880").
// Parsed by hand: <regex> does not build warning-free in gcc's sanitizer builds.
std::optional<int> PortAfter(const std::string& line, const std::string& key)
{
    const auto at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = line.data() + at + key.size();
    const char* end = line.data() + line.size();
    int port = 0;
    const auto [stop, error] = std::from_chars(begin, end, port);
    if (error != std::errc() || stop == begin || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(const std::filesystem::path& program,
                                                          const SimulatorSettings& settings,
                                                          const std::filesystem::path& storage,
                                                          Console& console)
{
    if (!std::filesystem::exists(program))
        throw std::runtime_error("the simulated analyzer " + program.string() + " is not there");
    std::filesystem::create_directories(storage);
    std::vector<std::string> argv = {program.string(), "--port",         "0",
                                     "--storage",      storage.string(), "--family",
                                     settings.family};
    const bool hislip = SpeaksHislip(program);
    if (hislip)
        argv.insert(argv.end(), {"--hislip-port", "0"});
    if (!settings.firmware.empty())
        argv.insert(argv.end(), {"--firmware", settings.firmware});
    if (!settings.options.empty())
    {
        std::string list;
        for (const auto& option : settings.options)
            list += (list.empty() ? "" : ",") + option;
        argv.insert(argv.end(), {"--options", list});
    }
    argv.insert(argv.end(), settings.args.begin(), settings.args.end());

    struct Listening
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> line;
    };
    auto listening = std::make_shared<Listening>();
    std::unique_ptr<SimulatorProcess> sim(new SimulatorProcess);
    sim->child_ = ChildProcess::Start(
        argv, {},
        [listening, &console](ChildProcess::Stream stream, const std::string& line)
        {
            if (stream == ChildProcess::Stream::Output && line.rfind("listening ", 0) == 0)
            {
                std::lock_guard lock(listening->mutex);
                if (!listening->line)
                {
                    listening->line = line;
                    listening->changed.notify_all();
                    return;
                }
            }
            // The simulator narrates on standard error; only its faults are warnings.
            const bool fault =
                line.find("error") != std::string::npos || line.find("fatal") != std::string::npos;
            console.Message(fault ? Console::Level::Warning : Console::Level::Detail,
                            "analyzer-sim", line);
        });
    std::string line;
    {
        std::unique_lock lock(listening->mutex);
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (!listening->line && std::chrono::steady_clock::now() < deadline)
        {
            listening->changed.wait_for(lock, 50ms);
            if (!listening->line && sim->child_->WaitFor(0ms))
                break;
        }
        if (!listening->line)
            throw std::runtime_error("the simulated analyzer did not start (no listening line; "
                                     "see the console log)");
        line = *listening->line;
    }
    const auto raw = PortAfter(line, "raw=");
    if (!raw)
        throw std::runtime_error("the simulated analyzer said \"" + line + "\"");
    sim->rawPort_ = *raw;
    sim->hislipPort_ = PortAfter(line, "hislip=");
    console.Message(Console::Level::Info, "runtime", "simulated analyzer " + line);
    return sim;
}

SimulatorProcess::~SimulatorProcess()
{
    if (!child_)
        return;
    child_->Terminate();
    if (!child_->WaitFor(5s))
        child_->Kill();
}

std::optional<std::string> SimulatorProcess::ResourceFor(const std::string& value) const
{
    const auto slash = value.find('/');
    const auto name = value.substr(0, slash);
    const auto suffix = slash == std::string::npos ? "" : value.substr(slash);
    const bool wantsHislip = name == "sim-hislip" || (name == "sim" && hislipPort_);
    if (name != "sim" && name != "sim-raw" && name != "sim-hislip")
        return std::nullopt;
    if (wantsHislip)
    {
        if (!hislipPort_)
            throw std::runtime_error("the simulated analyzer does not speak HiSLIP here");
        return "TCPIP::127.0.0.1::hislip0," + std::to_string(*hislipPort_) + "::INSTR" + suffix;
    }
    return "TCPIP::127.0.0.1::" + std::to_string(rawPort_) + "::SOCKET" + suffix;
}

} // namespace Varnock::Runtime
