// Starting analyzer-sim for a run, reading its listening line, stopping it.
#include "runtime/SimulatorProcess.h"

#include <charconv>
#include <condition_variable>
#include <mutex>
#include <sstream>

namespace Tollmark::Varnock::Runtime
{
namespace
{

using Tollmark::Varnock::Toolkit::Platform::ChildProcess;
using namespace std::chrono_literals;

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

struct SimulatorProcess::Listening
{
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> line;
    bool exited = false;
};

std::unique_ptr<SimulatorProcess> SimulatorProcess::Launch(const std::filesystem::path& program,
                                                           const SimulatorSettings& settings,
                                                           const std::filesystem::path& storage,
                                                           Console& console)
{
    if (!std::filesystem::exists(program))
        throw std::runtime_error("the simulated analyzer " + program.string() + " is not there");
    std::filesystem::create_directories(storage);
    // Both transports are asked for; the listening line tells which it serves.
    // The run's own instrument: a process of another user may not talk to it.
    std::vector<std::string> argv = {
        program.string(), "--port",         "0",        "--hislip-port", "0",
        "--storage",      storage.string(), "--family", settings.family, "--same-user"};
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

    std::unique_ptr<SimulatorProcess> sim(new SimulatorProcess);
    sim->console_ = &console;
    sim->listening_ = std::make_shared<Listening>();
    auto listening = sim->listening_;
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
    sim->child_->WatchExit(
        [listening]
        {
            std::lock_guard lock(listening->mutex);
            listening->exited = true;
            listening->changed.notify_all();
        });
    return sim;
}

void SimulatorProcess::WaitListening()
{
    std::string line;
    {
        std::unique_lock lock(listening_->mutex);
        listening_->changed.wait_for(lock, 15s,
                                     [this] { return listening_->line || listening_->exited; });
        if (!listening_->line)
            throw std::runtime_error(
                listening_->exited ? "the simulated analyzer ended before it listened (see the "
                                     "console log)"
                                   : "the simulated analyzer did not start (no listening line "
                                     "within 15 s; see the console log)");
        line = *listening_->line;
    }
    const auto raw = PortAfter(line, "raw=");
    if (!raw)
        throw std::runtime_error("the simulated analyzer said \"" + line + "\"");
    rawPort_ = *raw;
    hislipPort_ = PortAfter(line, "hislip=");
    console_->Message(Console::Level::Info, "runtime", "simulated analyzer " + line);
}

std::unique_ptr<SimulatorProcess> SimulatorProcess::Start(const std::filesystem::path& program,
                                                          const SimulatorSettings& settings,
                                                          const std::filesystem::path& storage,
                                                          Console& console)
{
    auto sim = Launch(program, settings, storage, console);
    sim->WaitListening();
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

} // namespace Tollmark::Varnock::Runtime
