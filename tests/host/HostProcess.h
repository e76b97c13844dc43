#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace HostTest
{

// The host program run as a child with pipes on its standard streams.
class HostProcess
{
public:
    explicit HostProcess(const std::vector<std::string>& arguments);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // Reads standard output until a line equal to `line` arrives; false at
    // end of output.
    bool WaitForLine(const std::string& line);
    void SendLine(const std::string& line);
    void CloseInput();
    void Signal(int signal);

    // Waits for the end of the process, collects the rest of its output and
    // returns its exit status (128 + signal number when a signal ended it).
    int Wait();

    const std::string& Output() const { return output_; }
    const std::string& Errors() const { return errors_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int outputFd_ = -1;
    int errorFd_ = -1;
    std::string output_;
    std::string errors_;
    std::size_t scanned_ = 0;
    int status_ = -1;
};

// Host and fake block paths, from the build.
std::vector<std::string> HostCommand(std::vector<std::string> instanceArguments);

} // namespace HostTest
