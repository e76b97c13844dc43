#pragma once
// A HiSLIP peer for the tests that speaks in bytes: messages are built and
// read here by hand (big-endian fields), not through the project's codec, so
// the server is checked against the protocol's layout, not against itself.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HislipTest
{

using Bytes = std::vector<std::uint8_t>;

// Message types by number, as the protocol's table lists them.
enum Type : std::uint8_t
{
    Initialize = 0,
    InitializeResponse = 1,
    FatalError = 2,
    Error = 3,
    AsyncLock = 4,
    AsyncLockResponse = 5,
    Data = 6,
    DataEnd = 7,
    DeviceClearComplete = 8,
    DeviceClearAcknowledge = 9,
    Trigger = 12,
    AsyncMaximumMessageSize = 15,
    AsyncMaximumMessageSizeResponse = 16,
    AsyncInitialize = 17,
    AsyncInitializeResponse = 18,
    AsyncDeviceClear = 19,
    AsyncStatusQuery = 21,
    AsyncStatusResponse = 22,
    AsyncDeviceClearAcknowledge = 23,
    AsyncLockInfo = 24,
    AsyncLockInfoResponse = 25,
};

constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00u;

struct Message
{
    std::uint8_t type = 0;
    std::uint8_t control = 0;
    std::uint32_t parameter = 0;
    std::string payload;
    Bytes header; // the sixteen bytes as received
};

// "HS", type, control, parameter and length big-endian, then the payload.
Bytes Frame(std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
            std::string_view payload = {});
// A header that claims `length` bytes, without them.
Bytes HeaderOnly(std::uint8_t type, std::uint8_t control, std::uint32_t parameter,
                 std::uint64_t length);

class WireClient
{
public:
    explicit WireClient(std::uint16_t port);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    void Send(const Bytes& bytes);
    void Send(std::string_view bytes);
    // The next whole message; nullopt when the peer closed. Throws after the
    // timeout, so a missing answer fails the test instead of hanging it.
    std::optional<Message> Read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True when the peer closes before sending anything more.
    bool ClosedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    bool Fill(std::chrono::milliseconds timeout);
    int fd_ = -1;
    std::string buffer_;
};

// Both channels of one session, opened with the messages built above.
struct WireSession
{
    std::optional<WireClient> sync;
    std::optional<WireClient> async;
    std::uint16_t id = 0;
    std::uint32_t nextId = kFirstMessageId;

    // Initialize, AsyncInitialize, AsyncMaximumMessageSize; throws on a wrong answer.
    void Open(std::uint16_t port, std::uint64_t clientMaximum = 1 << 20);
    // A program message in one DataEnd with the next message id; its answer's payload.
    std::string Query(std::string_view text);
    void Write(std::string_view text, std::uint8_t control = 0);
};

} // namespace HislipTest
