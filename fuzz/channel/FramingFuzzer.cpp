// Feeds arbitrary bytes, as a peer would send them, to a channel of the
// channel library and reads messages until the stream ends or breaks: the
// length prefixes, the size limit and a peer gone mid-message.

#include "channel/CommunicationChannel.h"
#include "fuzz/support/ScratchFolder.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
int ConnectPeer(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        std::abort();
    return fd;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = (Tollmark::Varnock::Fuzz::ScratchFolder() / "channel").string();
    void* channel = InitChannel(path.c_str(), 1, 0, 1000);
    if (channel == nullptr)
        std::abort();
    const int peer = ConnectPeer(path);
    // Inputs stay far below a socket buffer, so this write never waits for the reader.
    for (std::size_t sent = 0; sent < size;)
    {
        const ssize_t n = ::write(peer, data + sent, size - sent);
        if (n <= 0)
            std::abort();
        sent += static_cast<std::size_t>(n);
    }
    ::close(peer);
    void* message = nullptr;
    while (ReadData(channel, &message) >= 0)
        FreeChannelMemory(channel);
    CloseChannel(channel);
    return 0;
}
