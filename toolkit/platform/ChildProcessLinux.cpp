// Linux form of ChildProcess.h: child processes with pipes on their standard streams (fork, exec,
// process descriptors, one reader thread per stream).
#include "toolkit/platform/ChildProcess.h"

#include "toolkit/platform/LineSplitter.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

void ReadLines(int fd, ChildProcess::Stream stream, const ChildProcess::LineHandler& onLine)
{
    LineSplitter lines(stream, onLine);
    char buffer[4096];
    while (true)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        lines.Append(buffer, static_cast<std::size_t>(n));
    }
    lines.Finish();
    ::close(fd);
}

int StatusOf(int raw)
{
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

std::string CurrentExecutablePath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        throw std::runtime_error(std::string("cannot find the running program: ") +
                                 std::strerror(errno));
    return std::string(path, static_cast<std::size_t>(n));
}

std::unique_ptr<ChildProcess>
ChildProcess::Start(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& environment, LineHandler onLine)
{
    if (argv.empty())
        throw std::runtime_error("no program to start");

    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        merged[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& [k, v] : environment)
        merged[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : merged)
        envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const long openMax = std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 1L << 20);
    int in[2], out[2], err[2], exec[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) || ::pipe2(out, O_CLOEXEC) ||
        ::pipe2(err, O_CLOEXEC) || ::pipe2(exec, O_CLOEXEC))
        throw std::runtime_error(std::string("cannot create pipes: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("cannot start a process: ") + std::strerror(errno));
    if (pid == 0)
    {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Only the standard streams reach the program: whatever this process
        // has open without close-on-exec (logs, result files, a database
        // opened by a library) stays behind.
        if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < openMax; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(args[0], args.data(), envp.data());
        const int error = errno;
        (void)!::write(exec[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(in[0]);
    ::shutdown(in[1], SHUT_RD);
    ::close(out[1]);
    ::close(err[1]);
    ::close(exec[1]);
    int execError = 0;
    ssize_t got;
    do
        got = ::read(exec[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close(exec[0]);
    if (got == sizeof execError)
    {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(execError));
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->pid_ = pid;
#ifdef SYS_pidfd_open
    // Close-on-exec by itself; readable once the process has ended.
    child->pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#endif
    child->input_ = in[1];
    child->outputReader_ = std::thread(ReadLines, out[0], Stream::Output, onLine);
    child->errorReader_ = std::thread(ReadLines, err[0], Stream::Error, onLine);
    return child;
}

ChildProcess::~ChildProcess()
{
    if (!Reap(false))
    {
        Kill();
        Reap(true);
    }
    CloseInput();
    JoinReaders();
    if (exitWatcher_.joinable())
        exitWatcher_.join();
    if (pidfd_ >= 0)
        ::close(pidfd_);
}

void ChildProcess::WatchExit(std::function<void()> onExit)
{
    if (exitWatcher_.joinable())
        throw std::logic_error("the exit of this child is watched already");
    exitWatcher_ = std::thread(
        [pid = pid_, onExit = std::move(onExit)]
        {
            // Waits without reaping: the status stays for Reap. A child reaped
            // meanwhile by another thread answers ECHILD, which is an end too.
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
                   errno == EINTR)
            {
            }
            onExit();
        });
}

void ChildProcess::JoinReaders()
{
    std::lock_guard lock(readersMutex_);
    if (outputReader_.joinable())
        outputReader_.join();
    if (errorReader_.joinable())
        errorReader_.join();
}

bool ChildProcess::WriteLine(const std::string& line)
{
    std::lock_guard lock(inputMutex_);
    if (input_ < 0)
        return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size())
    {
        // Standard input is a socket, so a child that is gone fails the
        // write instead of raising SIGPIPE in the runtime.
        const ssize_t n = ::send(input_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::CloseInput()
{
    std::lock_guard lock(inputMutex_);
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
}

std::optional<int> ChildProcess::Reap(bool block)
{
    {
        std::lock_guard lock(statusMutex_);
        if (status_)
            return status_;
    }
    int raw = 0;
    pid_t done;
    do
        done = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    std::lock_guard lock(statusMutex_);
    if (status_)
        return status_; // another thread reaped it meanwhile
    if (done == pid_)
        status_ = StatusOf(raw);
    else if (done < 0)
        status_ = -1; // not our child any more; nothing to wait for
    return status_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<int> status;
    while (!(status = Reap(false)))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        if (pidfd_ < 0)
        {
            ::usleep(2000); // no process descriptor: look again soon
            continue;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd exited{static_cast<int>(pidfd_), POLLIN, 0};
        ::poll(&exited, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    }
    JoinReaders();
    return status;
}

int ChildProcess::Wait()
{
    const auto status = Reap(true);
    JoinReaders();
    return *status;
}

void ChildProcess::Terminate()
{
    std::lock_guard lock(statusMutex_);
    if (!status_)
        ::kill(pid_, SIGTERM);
}

void ChildProcess::Kill()
{
    std::lock_guard lock(statusMutex_);
    if (!status_)
        ::kill(pid_, SIGKILL);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
