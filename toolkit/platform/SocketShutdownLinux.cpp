// Ending a connection another thread waits on, with shutdown(2).
#include "toolkit/platform/SocketShutdown.h"

#include <sys/socket.h>

namespace Tollmark::Varnock::Toolkit::Platform
{

void ShutDownSocket(int fd) noexcept
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
