#pragma once

// Channel names and the folder of sockets they resolve to on Linux.

#include <string>

namespace Tollmark::Varnock::Channel
{

// The socket path of a channel name. A name with '/' is a path as it stands;
// any other name is a socket in the channel folder ($VARNOCK_CHANNEL_DIR,
// else $XDG_RUNTIME_DIR/varnock, else /tmp/varnock-<uid>), which is created
// with mode 0700 when missing and refused when it is not a directory, belongs
// to another user or is open to group or others. Throws ChannelError.
std::string ResolveChannelPath(const std::string& name);

// The folder that names without '/' resolve into (not checked or created).
std::string ChannelFolderPath();

// Creates `folder` (and missing parents) with mode 0700 when it does not
// exist, then checks that it is a private directory of this user.
void EnsurePrivateFolder(const std::string& folder);

} // namespace Tollmark::Varnock::Channel
