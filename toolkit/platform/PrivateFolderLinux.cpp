// Linux form of PrivateFolder.h: folders of mode 0700 and the status of an entry itself
// (mkdir, lstat).
#include "toolkit/platform/PrivateFolder.h"

#include "toolkit/platform/UserId.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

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
        status.error = std::error_code(errno, std::generic_category());
        return status;
    }
    status.isFolder = S_ISDIR(info.st_mode);
    status.ownedByThisUser = info.st_uid == EffectiveUserId();
    status.privateToOwner = (info.st_mode & 077) == 0;
    status.ownerText = "user id " + std::to_string(info.st_uid);
    char mode[16];
    std::snprintf(mode, sizeof mode, "mode %04o", static_cast<unsigned>(info.st_mode & 07777));
    status.accessText = mode;
    return status;
}

MadeFolder MakePrivateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0)
    {
        if (errno == EEXIST)
            return {MadeFolder::Outcome::AlreadyThere, {}};
        return {MadeFolder::Outcome::NotCreated, std::error_code(errno, std::generic_category())};
    }
    // mkdir applies the umask; what it creates must end up exactly 0700.
    if (::chmod(path.c_str(), 0700) != 0)
        return {MadeFolder::Outcome::ModeNotSet, std::error_code(errno, std::generic_category())};
    return {MadeFolder::Outcome::Made, {}};
}

} // namespace Tollmark::Varnock::Toolkit::Platform
