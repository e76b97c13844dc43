#include "runtime/link/SurrogateHost.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace Varnock::Runtime::Link
{
namespace
{

struct Pipe
{
    int read = -1;
    int write = -1;

    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("Could not create a pipe for the host: ") +
                                     std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (read >= 0)
            ::close(std::exchange(read, -1));
    }
    void CloseWrite()
    {
        if (write >= 0)
            ::close(std::exchange(write, -1));
    }
};

int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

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

SurrogateHost::SurrogateHost(HostOptions hostOptions) : options(std::move(hostOptions))
{
    Pipe input, output, error;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error.write, STDERR_FILENO);

    const std::vector<std::string> args = CommandLine(options);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int result =
        posix_spawn(&pid, options.hostPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error("Could not start the host " + options.hostPath + ": " +
                                 std::strerror(result));

    input.CloseRead();
    output.CloseWrite();
    error.CloseWrite();
    inputFd = std::exchange(input.write, -1);
    // A host that is gone must not end the runtime with SIGPIPE on "stop".
    std::signal(SIGPIPE, SIG_IGN);

    outputReader = std::thread(&SurrogateHost::ReadLines, this, std::exchange(output.read, -1),
                               HostStream::Output);
    errorReader = std::thread(&SurrogateHost::ReadLines, this, std::exchange(error.read, -1),
                              HostStream::Error);
    reaper = std::thread(&SurrogateHost::Reap, this);
}

SurrogateHost::~SurrogateHost()
{
    CloseInput();
    if (!WaitExit(std::chrono::seconds(10)))
        Kill();
    if (reaper.joinable())
        reaper.join();
    if (outputReader.joinable())
        outputReader.join();
    if (errorReader.joinable())
        errorReader.join();
}

void SurrogateHost::ReadLines(int fd, HostStream stream)
{
    std::string pending;
    char buffer[4096];
    for (;;)
    {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos)
        {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (stream == HostStream::Output && line == "ready")
            {
                std::lock_guard<std::mutex> lock(mutex);
                ready = true;
                changed.notify_all();
            }
            if (options.onLine)
                options.onLine(stream, line);
        }
    }
    if (!pending.empty() && options.onLine)
        options.onLine(stream, pending);
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex);
    ++streamsEnded;
    changed.notify_all();
}

void SurrogateHost::Reap()
{
    int waitStatus = 0;
    pid_t done;
    do
        done = ::waitpid(pid, &waitStatus, 0);
    while (done < 0 && errno == EINTR);
    std::lock_guard<std::mutex> lock(mutex);
    exitStatus = done == pid ? StatusOf(waitStatus) : -1;
    changed.notify_all();
}

bool SurrogateHost::WaitReady(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, timeout, [this] { return ready || exitStatus.has_value(); });
    return ready;
}

std::optional<int> SurrogateHost::WaitExit(std::chrono::milliseconds timeout)
{
    // The lines the host printed before it exited are handed on before this returns.
    std::unique_lock<std::mutex> lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    changed.wait_until(lock, deadline, [this] { return exitStatus.has_value(); });
    if (exitStatus)
        changed.wait_until(lock, deadline, [this] { return streamsEnded == 2; });
    return exitStatus;
}

int SurrogateHost::Stop(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (inputFd >= 0 && !exitStatus)
        {
            static const char command[] = "stop\n";
            [[maybe_unused]] ssize_t written = ::write(inputFd, command, sizeof command - 1);
        }
    }
    if (std::optional<int> status = WaitExit(timeout))
        return *status;
    Kill();
    return *WaitExit(std::chrono::hours(1));
}

void SurrogateHost::CloseInput()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (inputFd >= 0)
        ::close(std::exchange(inputFd, -1));
}

void SurrogateHost::Kill()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!exitStatus && pid > 0)
        ::kill(pid, SIGKILL);
}

} // namespace Varnock::Runtime::Link
