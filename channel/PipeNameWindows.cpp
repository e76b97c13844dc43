// Where a channel name leads on Windows: the pipes' counterpart of the
// channel folder, a group of pipes under \\.\pipe\.

#include "channel/PipeName.h"

#include "channel/ChannelError.h"

#include <cstddef>
#include <cstdlib>

namespace Tollmark::Varnock::Channel
{
namespace
{

constexpr const char* kPipePrefix = "\\\\.\\pipe\\";
constexpr std::size_t kMostPipeNameBytes = 256;

} // namespace

std::string ResolvePipeName(const std::string& name)
{
    if (name.empty())
        throw ChannelError("Channel name is empty");
    std::string path;
    if (name.rfind(kPipePrefix, 0) == 0)
    {
        path = name;
    }
    else
    {
        if (name.find('\\') != std::string::npos)
            throw ChannelError("Channel name '" + name +
                               "' contains '\\' (only a full pipe name \\\\.\\pipe\\... may)");
        // The pipes' counterpart of the channel folder: $VARNOCK_CHANNEL_DIR
        // names a group of pipes of its own (a test's, say).
        const char* group = std::getenv("VARNOCK_CHANNEL_DIR");
        path = std::string(kPipePrefix) + (group != nullptr && *group != '\0' ? group : "varnock") +
               "\\" + name;
    }
    if (path.size() > kMostPipeNameBytes)
        throw ChannelError("Channel path '" + path + "' is too long for a named pipe (" +
                           std::to_string(path.size()) + " bytes, at most " +
                           std::to_string(kMostPipeNameBytes) + ")");
    return path;
}

} // namespace Tollmark::Varnock::Channel
