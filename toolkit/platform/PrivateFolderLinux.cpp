// Linux form of PrivateFolder.h: folders of mode 0700 and the status of an entry itself
// (mkdir, lstat).
#include "toolkit/platform/PrivateFolder.h"

#include <sys/stat.h>

#include <cerrno>

namespace Tollmark::Varnock::Toolkit::Platform
{

EntryStatus StatusWithoutFollowing(const std::string& path)
{
    struct stat info
    {
    };
    EntryStatus status;
    if (::lstat(path.c_str(), &info) != 0)
    {
        status.error = errno;
        return status;
    }
    status.isFolder = S_ISDIR(info.st_mode);
    status.ownerId = static_cast<std::uint32_t>(info.st_uid);
    status.permissions = static_cast<unsigned>(info.st_mode & 07777);
    return status;
}

MadeFolder MakePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0)
    {
        if (errno == EEXIST)
            return {MadeFolder::Outcome::AlreadyThere, 0};
        return {MadeFolder::Outcome::NotCreated, errno};
    }
    // mkdir applies the umask; what it creates must end up exactly 0700.
    if (::chmod(path.c_str(), 0700) != 0)
        return {MadeFolder::Outcome::ModeNotSet, errno};
    return {MadeFolder::Outcome::Made, 0};
}

} // namespace Tollmark::Varnock::Toolkit::Platform
