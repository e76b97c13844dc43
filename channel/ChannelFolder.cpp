#include "channel/ChannelFolder.h"

#include "channel/ChannelError.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tollmark::Varnock::Channel
{
namespace
{

std::string Environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

std::string OctalMode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Creates one folder with mode 0700; an existing one is left as it is (and
// checked by the caller).
void MakeOneFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0)
    {
        if (errno == EEXIST)
            return;
        throw ChannelError("Cannot create channel folder '" + folder +
                           "': " + std::strerror(errno));
    }
    // mkdir applies the umask; what it creates must end up exactly 0700.
    if (::chmod(folder.c_str(), 0700) != 0)
        throw ChannelError("Cannot set the mode of channel folder '" + folder +
                           "': " + std::strerror(errno));
}

void MakeFolderWithParents(const std::string& folder)
{
    for (auto slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        MakeOneFolder(folder.substr(0, slash));
    MakeOneFolder(folder);
}

} // namespace

std::string ChannelFolderPath()
{
    std::string folder = Environment("VARNOCK_CHANNEL_DIR");
    if (!folder.empty())
        return folder;
    folder = Environment("XDG_RUNTIME_DIR");
    if (!folder.empty())
        return folder + "/varnock";
    return "/tmp/varnock-" + std::to_string(::geteuid());
}

void EnsurePrivateFolder(const std::string& folder)
{
    struct stat info
    {
    };
    if (::lstat(folder.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            throw ChannelError("Cannot examine channel folder '" + folder +
                               "': " + std::strerror(errno));
        MakeFolderWithParents(folder);
        if (::lstat(folder.c_str(), &info) != 0)
            throw ChannelError("Cannot examine channel folder '" + folder +
                               "': " + std::strerror(errno));
    }
    // lstat: a symbolic link in place of the folder is refused as well.
    if (!S_ISDIR(info.st_mode))
        throw ChannelError("Channel folder '" + folder + "' is not a directory");
    if (info.st_uid != ::geteuid())
        throw ChannelError("Channel folder '" + folder + "' belongs to user id " +
                           std::to_string(info.st_uid) + ", not to this user (" +
                           std::to_string(::geteuid()) + ")");
    if ((info.st_mode & 077) != 0)
        throw ChannelError("Channel folder '" + folder + "' is open to group or others (mode " +
                           OctalMode(info.st_mode) + "); it must be private to its owner (0700)");
}

std::string ResolveChannelPath(const std::string& name)
{
    if (name.empty())
        throw ChannelError("Channel name is empty");
    std::string path;
    if (name.find('/') != std::string::npos)
    {
        path = name;
    }
    else
    {
        if (name == "." || name == "..")
            throw ChannelError("Channel name '" + name + "' is not a valid socket name");
        const std::string folder = ChannelFolderPath();
        EnsurePrivateFolder(folder);
        path = folder + "/" + name;
    }
    constexpr std::size_t capacity = sizeof(sockaddr_un::sun_path) - 1;
    if (path.size() > capacity)
        throw ChannelError("Channel path '" + path + "' is too long for a Unix socket (" +
                           std::to_string(path.size()) + " bytes, at most " +
                           std::to_string(capacity) + ")");
    return path;
}

} // namespace Tollmark::Varnock::Channel
