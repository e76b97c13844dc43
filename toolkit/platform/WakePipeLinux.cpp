// Linux form of WakePipe.h: a non-blocking pipe that wakes a poll().
#include "toolkit/platform/WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Toolkit::Platform
{

WakePipe::WakePipe(const std::string& what)
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(what + ": pipe failed: " + std::strerror(errno));
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

WakePipe::~WakePipe()
{
    ::close(readFd_);
    ::close(writeFd_);
}

void WakePipe::Poke() const noexcept
{
    const int saved = errno; // a signal handler leaves errno as it found it
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(writeFd_, &byte, 1);
    errno = saved;
}

void WakePipe::Drain() const noexcept
{
    char bytes[64];
    while (::read(readFd_, bytes, sizeof bytes) > 0)
    {
    }
}

} // namespace Tollmark::Varnock::Toolkit::Platform
