// Where a channel name lives on Linux: the private folder of sockets, made
// and checked before a socket is placed in it.
#include "channel/ChannelFolder.h"

#include "channel/ChannelError.h"
#include "channel/UnixSocket.h"
#include "toolkit/platform/PrivateFolder.h"
#include "toolkit/platform/UserId.h"

#include <cstdlib>

namespace Tollmark::Varnock::Channel
{
namespace
{
namespace Platform = Tollmark::Varnock::Toolkit::Platform;

std::string Environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

// Creates one folder with mode 0700; an existing one is left as it is (and
// checked by the caller).
void MakeOneFolder(const std::string& folder)
{
    const Platform::MadeFolder made = Platform::MakePrivateFolder(folder);
    switch (made.outcome)
    {
    case Platform::MadeFolder::Outcome::Made:
    case Platform::MadeFolder::Outcome::AlreadyThere:
        return;
    case Platform::MadeFolder::Outcome::NotCreated:
        throw ChannelError("Cannot create channel folder '" + folder +
                           "': " + made.error.message());
    case Platform::MadeFolder::Outcome::ModeNotSet:
        throw ChannelError("Cannot set the mode of channel folder '" + folder +
                           "': " + made.error.message());
    }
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
    return "/tmp/varnock-" + std::to_string(Platform::EffectiveUserId());
}

void EnsurePrivateFolder(const std::string& folder)
{
    Platform::EntryStatus info = Platform::StatusWithoutFollowing(folder);
    if (info.error)
    {
        if (info.error != std::errc::no_such_file_or_directory)
            throw ChannelError("Cannot examine channel folder '" + folder +
                               "': " + info.error.message());
        MakeFolderWithParents(folder);
        info = Platform::StatusWithoutFollowing(folder);
        if (info.error)
            throw ChannelError("Cannot examine channel folder '" + folder +
                               "': " + info.error.message());
    }
    // Links are not followed: a symbolic link in place of the folder is refused as well.
    if (!info.isFolder)
        throw ChannelError("Channel folder '" + folder + "' is not a directory");
    if (!info.ownedByThisUser)
        throw ChannelError("Channel folder '" + folder + "' belongs to " + info.ownerText +
                           ", not to this user (" + std::to_string(Platform::EffectiveUserId()) +
                           ")");
    if (!info.privateToOwner)
        throw ChannelError("Channel folder '" + folder + "' is open to group or others (" +
                           info.accessText + "); it must be private to its owner (0700)");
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
    const std::size_t capacity = UnixSocket::MostPathBytes();
    if (path.size() > capacity)
        throw ChannelError("Channel path '" + path + "' is too long for a Unix socket (" +
                           std::to_string(path.size()) + " bytes, at most " +
                           std::to_string(capacity) + ")");
    return path;
}

} // namespace Tollmark::Varnock::Channel
