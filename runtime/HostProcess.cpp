#include "runtime/HostProcess.h"

#include <condition_variable>
#include <mutex>

namespace Varnock::Runtime
{
namespace
{
using Tollmark::Varnock::Common::Platform::ChildProcess;
using namespace std::chrono_literals;
} // namespace

std::unique_ptr<HostProcess> HostProcess::Start(const std::filesystem::path& program,
                                                const std::filesystem::path& library,
                                                const std::vector<HostInstance>& instances,
                                                Console& console)
{
    if (!std::filesystem::exists(program))
        throw std::runtime_error("the host " + program.string() + " is not there");
    std::vector<std::string> argv = {program.string(), "--library", library.string()};
    for (const auto& i : instances)
    {
        argv.insert(argv.end(), {"--instance", i.name, "--label", i.label, "--block-channel",
                                 i.blockChannel, "--runtime-channel", i.runtimeChannel,
                                 "--log-level", std::to_string(i.logLevel), "--mode", "1"});
        if (i.emulation)
            argv.push_back("--emulation");
    }
    struct Ready
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool ready = false;
        std::string errors;
    };
    auto ready = std::make_shared<Ready>();
    std::unique_ptr<HostProcess> host(new HostProcess);
    host->child_ = ChildProcess::Start(
        argv, {},
        [ready, &console](ChildProcess::Stream stream, const std::string& line)
        {
            {
                std::lock_guard lock(ready->mutex);
                if (!ready->ready && stream == ChildProcess::Stream::Output && line == "ready")
                {
                    ready->ready = true;
                    ready->changed.notify_all();
                    return;
                }
                if (!ready->ready && stream == ChildProcess::Stream::Error)
                    ready->errors += (ready->errors.empty() ? "" : "\n") + line;
            }
            console.HostLine(line, stream == ChildProcess::Stream::Error);
        });
    std::unique_lock lock(ready->mutex);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready->ready)
    {
        ready->changed.wait_for(lock, 20ms);
        if (ready->ready)
            break;
        lock.unlock();
        const auto status = host->child_->WaitFor(0ms);
        lock.lock();
        if (status)
            throw std::runtime_error("the host ended with status " + std::to_string(*status) +
                                     " before its blocks were ready" +
                                     (ready->errors.empty() ? "" : ": " + ready->errors));
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("the host did not get its blocks ready within 30 s");
    }
    return host;
}

HostProcess::~HostProcess()
{
    if (child_ && !child_->WaitFor(0ms))
        Kill();
}

int HostProcess::Stop()
{
    if (child_->WaitFor(0ms))
        return *child_->WaitFor(0ms);
    child_->WriteLine("stop");
    // The host bounds its own stop at 10 s and then ends with status 4.
    if (const auto status = child_->WaitFor(15s))
        return *status;
    Kill();
    return -1;
}

void HostProcess::Kill()
{
    child_->Kill();
    child_->WaitFor(5s);
}

bool HostProcess::Running()
{
    return !child_->WaitFor(0ms).has_value();
}

} // namespace Varnock::Runtime
