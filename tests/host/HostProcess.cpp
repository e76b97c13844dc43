#include "tests/host/HostProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace HostTest
{
namespace
{

// Reads what is available from fd into text; false at end of stream.
bool ReadSome(int fd, std::string& text)
{
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
        {
            text.append(buffer, static_cast<std::size_t>(count));
            return true;
        }
        if (count < 0 && errno == EINTR)
            continue;
        return false;
    }
}

} // namespace

HostProcess::HostProcess(const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    int error[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0 || ::pipe(error) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0)
    {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        for (int fd : {input[0], input[1], output[0], output[1], error[0], error[1]})
            ::close(fd);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    input_ = input[1];
    outputFd_ = output[0];
    errorFd_ = error[0];
    // A host that has already ended must not kill the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

HostProcess::~HostProcess()
{
    if (status_ < 0 && pid_ > 0)
    {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    for (int fd : {input_, outputFd_, errorFd_})
        if (fd >= 0)
            ::close(fd);
}

bool HostProcess::WaitForLine(const std::string& line)
{
    for (;;)
    {
        for (auto end = output_.find('\n', scanned_); end != std::string::npos;
             end = output_.find('\n', scanned_))
        {
            const std::string current = output_.substr(scanned_, end - scanned_);
            scanned_ = end + 1;
            if (current == line)
                return true;
        }
        if (!ReadSome(outputFd_, output_))
            return false;
    }
}

void HostProcess::SendLine(const std::string& line)
{
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(input_, text.data(), text.size());
}

void HostProcess::CloseInput()
{
    ::close(input_);
    input_ = -1;
}

void HostProcess::Signal(int signal)
{
    ::kill(pid_, signal);
}

int HostProcess::Wait()
{
    // Drain both streams until the host (and whatever it started) closes them.
    pollfd streams[2] = {{outputFd_, POLLIN, 0}, {errorFd_, POLLIN, 0}};
    int open = 2;
    while (open > 0)
    {
        if (::poll(streams, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd >= 0 && streams[i].revents != 0 &&
                !ReadSome(streams[i].fd, i == 0 ? output_ : errors_))
            {
                streams[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

std::vector<std::string> HostCommand(std::vector<std::string> instanceArguments)
{
    std::vector<std::string> command = {HOST_PROGRAM_PATH, "--library", FAKE_BLOCK_PATH};
    command.insert(command.end(), instanceArguments.begin(), instanceArguments.end());
    return command;
}

} // namespace HostTest
