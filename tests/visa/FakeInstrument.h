#pragma once

// A scripted instrument on loopback for the VISA tests: a listening socket
// and a thread that runs the script on each accepted connection.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VisaTest
{

// One accepted connection as the script sees it. Every read gives up after
// a few seconds so that a broken test fails instead of hanging.
// The connections of a fake instrument that are still open, so that the
// instrument can end their waits when it goes; shared because a connection
// may outlive its instrument.
struct OpenConnections
{
    std::mutex mutex;
    std::vector<int> fds;
    bool stopping = false;
};

class FakeConnection
{
public:
    FakeConnection(int fd, std::shared_ptr<OpenConnections> open) : fd_(fd), open_(std::move(open))
    {
    }
    ~FakeConnection();
    FakeConnection(const FakeConnection&) = delete;
    FakeConnection& operator=(const FakeConnection&) = delete;

    // Up to and including the line feed; empty when the peer closed.
    std::string ReadLine();
    // Exactly `count` bytes; fewer when the peer closed.
    std::string ReadBytes(std::size_t count);
    void Send(const std::string& bytes);
    // TCP segments with data that have arrived on this connection so far.
    unsigned DataSegmentsIn() const;
    // Waits until the client closes its end (or the wait gives up).
    void WaitForClose();
    void Close();

private:
    bool Fill();
    int fd_;
    std::shared_ptr<OpenConnections> open_;
    std::string buffer_;
};

class FakeInstrument
{
public:
    // One script per connection accepted, in order.
    using Script = std::function<void(FakeConnection&)>;
    // A script that accepts its connections itself (HiSLIP has two).
    using ServerScript = std::function<void(FakeInstrument&)>;
    explicit FakeInstrument(std::vector<Script> scripts);
    explicit FakeInstrument(Script script) : FakeInstrument(std::vector<Script>{std::move(script)})
    {
    }
    explicit FakeInstrument(ServerScript script, int /*tag: server script*/);
    ~FakeInstrument();

    // The next connection; nullptr when none came within a few seconds.
    std::unique_ptr<FakeConnection> Accept();

    std::uint16_t Port() const { return port_; }
    std::string SocketResource() const
    {
        return "TCPIP0::127.0.0.1::" + std::to_string(port_) + "::SOCKET";
    }
    std::string HislipResource() const
    {
        return "TCPIP0::127.0.0.1::hislip0," + std::to_string(port_) + "::INSTR";
    }
    // Waits for the script thread to finish.
    void Join();

private:
    void Listen();
    std::shared_ptr<OpenConnections> open_ = std::make_shared<OpenConnections>();
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A flag one thread raises and another waits for.
class Signal
{
public:
    void Raise();
    // False when it was not raised within a few seconds.
    bool Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

} // namespace VisaTest
