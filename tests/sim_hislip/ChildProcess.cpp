#include "tests/sim_hislip/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace hislip_test
{

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    if (pid_ == 0)
    {
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_.fd = out[0];
    err_.fd = err[0];
    out_.reader = std::thread([this] { readAll(out_); });
    err_.reader = std::thread([this] { readAll(err_); });
}

ChildProcess::~ChildProcess()
{
    stop(SIGTERM);
    for (Pipe* p : {&out_, &err_})
    {
        p->reader.join();
        ::close(p->fd);
    }
}

void ChildProcess::readAll(Pipe& pipe)
{
    std::string partial;
    char chunk[4096];
    for (;;)
    {
        const ssize_t n = ::read(pipe.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        std::lock_guard<std::mutex> guard(mutex_);
        if (n <= 0)
        {
            if (!partial.empty())
                pipe.lines.push_back(partial);
            pipe.ended = true;
            changed_.notify_all();
            return;
        }
        partial.append(chunk, static_cast<std::size_t>(n));
        for (auto lf = partial.find('\n'); lf != std::string::npos; lf = partial.find('\n'))
        {
            pipe.lines.push_back(partial.substr(0, lf));
            partial.erase(0, lf + 1);
        }
        changed_.notify_all();
    }
}

bool ChildProcess::waitUntil(Stream stream,
                             const std::function<bool(const std::vector<std::string>&)>& done,
                             std::chrono::milliseconds timeout)
{
    Pipe& p = pipe(stream);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return done(p.lines) || p.ended; });
    return done(p.lines);
}

std::optional<std::string>
ChildProcess::waitForLine(Stream stream, const std::function<bool(const std::string&)>& match,
                          std::chrono::milliseconds timeout)
{
    std::optional<std::string> found;
    waitUntil(
        stream,
        [&](const std::vector<std::string>& lines)
        {
            for (const auto& line : lines)
                if (match(line))
                {
                    found = line;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

std::vector<std::string> ChildProcess::lines(Stream stream)
{
    std::lock_guard<std::mutex> guard(mutex_);
    return pipe(stream).lines;
}

std::string ChildProcess::text(Stream stream)
{
    std::string out;
    for (const auto& line : lines(stream))
        out += line + "\n";
    return out;
}

int ChildProcess::stop(int signal)
{
    if (!status_)
    {
        ::kill(pid_, signal);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR)
        {
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return *status_;
}

std::string findOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;)
    {
        const auto colon = rest.find(':', start);
        const std::filesystem::path candidate =
            std::filesystem::path(rest.substr(start, colon - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

} // namespace hislip_test
