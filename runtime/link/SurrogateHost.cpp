// Starting and stopping the surrogate host process that loads the block
// libraries for the runtime.

#include "runtime/link/SurrogateHost.h"

namespace Tollmark::Varnock::Runtime::Link
{

using Tollmark::Varnock::Toolkit::Platform::ChildProcess;

std::vector<std::string> SurrogateHost::CommandLine(const HostOptions& options)
{
    std::vector<std::string> args{options.hostPath, "--library", options.libraryPath};
    for (const HostInstance& instance : options.instances)
    {
        args.insert(args.end(),
                    {"--instance", instance.name, "--label",
                     instance.label.empty() ? instance.name : instance.label, "--block-channel",
                     instance.blockChannel, "--runtime-channel", instance.runtimeChannel,
                     "--log-level", std::to_string(instance.logLevel), "--mode",
                     std::to_string(instance.runtimeMode)});
        if (instance.emulation)
            args.push_back("--emulation");
    }
    return args;
}

// The host runs in a process group of its own, so a Ctrl-C at the terminal
// reaches the runtime only: the runtime lets the running block function
// answer and catches the blocks before it stops the host.
SurrogateHost::SurrogateHost(HostOptions hostOptions) : options_(std::move(hostOptions))
{
    try
    {
        child_ = ChildProcess::Start(CommandLine(options_), {},
                                     [this](ChildProcess::Stream stream, const std::string& line)
                                     { OnLine(stream, line); });
        child_->WatchExit(
            [this]
            {
                std::lock_guard<std::mutex> lock(mutex_);
                exited_ = true;
                changed_.notify_all();
            });
    }
    catch (const std::runtime_error& e)
    {
        throw std::runtime_error("Could not start the host " + options_.hostPath + ": " + e.what());
    }
}

SurrogateHost::~SurrogateHost()
{
    CloseInput();
    if (!WaitExit(std::chrono::seconds(10)))
        Kill();
}

void SurrogateHost::OnLine(ChildProcess::Stream stream, const std::string& line)
{
    const auto kind =
        stream == ChildProcess::Stream::Output ? HostStream::Output : HostStream::Error;
    if (kind == HostStream::Output && line == "ready")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_ = true;
        changed_.notify_all();
    }
    if (options_.onLine)
        options_.onLine(kind, line);
}

bool SurrogateHost::WaitReady(std::chrono::milliseconds timeout)
{
    // A host that dies first ends the wait at once.
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [this] { return ready_ || exited_; });
    return ready_;
}

std::optional<int> SurrogateHost::WaitExit(std::chrono::milliseconds timeout)
{
    // The lines the host printed before it exited are handed on before this returns.
    return child_->WaitFor(timeout);
}

int SurrogateHost::Stop(std::chrono::milliseconds timeout)
{
    child_->WriteLine("stop");
    if (std::optional<int> status = WaitExit(timeout))
        return *status;
    Kill();
    return child_->Wait();
}

void SurrogateHost::CloseInput()
{
    child_->CloseInput();
}

void SurrogateHost::Kill()
{
    child_->Kill();
}

int SurrogateHost::Pid() const
{
    return child_->Pid();
}

} // namespace Tollmark::Varnock::Runtime::Link
