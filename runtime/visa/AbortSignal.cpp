#include "runtime/visa/AbortSignal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace Varnock::Runtime::Visa
{

AbortSignal::AbortSignal()
{
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        throw std::runtime_error(std::string("VISA abort signal: pipe failed: ") +
                                 std::strerror(errno));
    }
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

AbortSignal::~AbortSignal()
{
    close(readFd_);
    close(writeFd_);
}

void AbortSignal::Raise()
{
    std::lock_guard lock(mutex_);
    if (!raised_.exchange(true))
    {
        const char byte = 1;
        // The pipe is empty while not raised, so this byte always fits.
        [[maybe_unused]] ssize_t n = write(writeFd_, &byte, 1);
    }
}

void AbortSignal::Clear()
{
    std::lock_guard lock(mutex_);
    if (raised_.exchange(false))
    {
        char buffer[16];
        while (read(readFd_, buffer, sizeof buffer) > 0)
        {
        }
    }
}

} // namespace Varnock::Runtime::Visa
