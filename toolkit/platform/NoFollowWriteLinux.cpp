// Linux form of NoFollowWrite.h: whole files written without following a link at their
// name (O_NOFOLLOW).
#include "toolkit/platform/NoFollowWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace Tollmark::Varnock::Toolkit::Platform
{

FileWrite WriteFileWithoutFollowing(const std::filesystem::path& path, std::string_view bytes)
{
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileWrite::NotOpened;
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
        {
            ::close(fd);
            return FileWrite::WriteFailed;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return FileWrite::Written;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
