#pragma once

// Channel names and the named pipes they resolve to on Windows.

#include <string>

namespace Tollmark::Varnock::Channel
{

// The pipe path of a channel name. A full pipe name (\\.\pipe\...) stands as
// it is; any other name, which may not hold '\', is a pipe in the group of
// $VARNOCK_CHANNEL_DIR, else "varnock". Throws ChannelError for an empty
// name, a '\' in a short name or a path too long for a pipe.
std::string ResolvePipeName(const std::string& name);

} // namespace Tollmark::Varnock::Channel
