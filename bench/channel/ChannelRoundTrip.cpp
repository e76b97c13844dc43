// One request and its answer through the channel library, both ends in this
// process (an echo thread), built for Linux and for Windows alike, so that
// scripts/bench-windows.sh can set a run under Wine against one on Linux:
//   channel_round_trip [BYTES] [ROUND_TRIPS]
// prints "round trip: <microseconds> us" (the mean of ROUND_TRIPS after a
// warm-up).

#include "channel/CommunicationChannel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{

bool Receive(void* handle)
{
    void* data = nullptr;
    if (ReadData(handle, &data) < 0)
        return false;
    FreeChannelMemory(handle);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int bytes = argc > 1 ? std::atoi(argv[1]) : 64;
    const int trips = argc > 2 ? std::atoi(argv[2]) : 5000;
    const std::string name =
        "round-trip-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    void* listening = InitChannel(name.c_str(), 1, 0, 10000);
    void* connecting = listening == nullptr ? nullptr : InitChannel(name.c_str(), 0, 1, -1);
    if (connecting == nullptr)
    {
        char text[512] = {};
        std::size_t size = sizeof text;
        GetChannelOption(nullptr, 1, text, &size);
        std::fprintf(stderr, "channel_round_trip: %s\n", text);
        return 1;
    }
    const std::vector<char> message(static_cast<std::size_t>(bytes), 'm');
    std::thread echo(
        [&]
        {
            void* data = nullptr;
            int size = 0;
            while ((size = ReadData(listening, &data)) >= 0)
                if (WriteData(listening, data, size) < 0)
                    break;
        });
    auto exchange = [&]
    { return WriteData(connecting, message.data(), bytes) == bytes && Receive(connecting); };
    for (int i = 0; i < trips / 10; ++i)
        if (!exchange())
            return 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < trips; ++i)
        if (!exchange())
            return 1;
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - start;
    std::printf("round trip: %.2f us\n", spent.count() / trips);
    CloseChannel(connecting);
    echo.join();
    CloseChannel(listening);
    return 0;
}
