#pragma once
// The runtime's end of the link to one block instance: it creates the
// instance's two channels, serves the block's runtime calls through a
// RuntimeCallHandler, and sends the block-function commands (execute, check,
// catch) from the caller's thread.
//
// Who serves: while a command waits for its answer, its own thread serves
// the calls the block makes meanwhile, so that a call wakes one thread of
// this process, not a second one. A thread of the link serves the calls that
// come between commands; it leaves the channel to the commands while they
// follow each other and takes it back once none has run for
// kCommandsServeFor (or at ServeInBackground). One call is served at a time,
// from its request to its answer, so that answers keep the order of the
// requests.
//
// Stopping: when the block is destroyed in its host it sends
// StopThreadRunner; BlockLink then sends StopCommand on the block-function
// channel, reads its answer and only then answers StopThreadRunner, so the
// block's receive thread has ended before the block closes its channels.

#include "common/link/RecordHeader.h"
#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/LinkChannel.h"
#include "runtime/link/ReplyCapture.h"
#include "runtime/link/RuntimeCallHandler.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Runtime::Link
{

using RecordContext = Tollmark::Varnock::Common::Link::RecordContext;

struct BlockLinkOptions
{
    std::string instance;       // the instance name: the block's registry key
    std::string blockChannel;   // channel on which the runtime sends block-function commands
    std::string runtimeChannel; // channel on which the block sends its runtime calls
    // How long the block's host may take to connect each channel (negative: no limit).
    int acceptTimeoutMs = 30000;
    // Sees every runtime-call request as it arrived, before it is served.
    std::function<void(std::span<const std::uint8_t>)> observeRequest;
    // May answer a request itself with exactly the bytes it returns, in place
    // of the handler (tests of malformed answers, protocol experiments).
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>
        interceptRequest;
};

struct ExecuteCall
{
    std::string functionId;
    RecordBytes record; // the whole parameter record; MakeRecord builds one
    std::string spareText;
    std::string resultTag;
    std::string replyRoute;
    bool wantReply = true; // false sends the token 0: the block sends no reply
};

struct CheckResult
{
    bool ok = false; // false: the check could not run, error says why
    std::string error;
    bool passed = false;
    std::string message;
};

struct CatchResult
{
    bool ok = false;
    std::string error;
};

class BlockLink
{
public:
    // Creates both channels and starts serving the runtime-call channel.
    // Throws ChannelFailure when a channel cannot be created.
    BlockLink(BlockLinkOptions options, RuntimeCallHandler& handler);
    // Closes both channels and joins the serving thread. Never throws.
    ~BlockLink();
    BlockLink(const BlockLink&) = delete;
    BlockLink& operator=(const BlockLink&) = delete;

    // The block-function commands. Each waits for the block's answer; a
    // broken channel throws ChannelFailure, a malformed answer
    // Tollmark::Varnock::Common::Link::WireError.
    ExecuteResult Execute(const ExecuteCall& call);
    CheckResult Check();
    CatchResult Catch();

    // Sends one raw request on the block-function channel and returns the raw answer.
    std::vector<std::uint8_t> Exchange(std::span<const std::uint8_t> request);

    // Gives the block's calls back to the link's thread at once: no command
    // follows soon (the caller stops the host, waits, ...).
    void ServeInBackground();

    // How long after a command its thread stays the one that serves.
    static constexpr std::chrono::milliseconds kCommandsServeFor{10};

    // True once StopThreadRunner has been served; WaitStopped waits for it
    // or for the end of serving, whichever comes first.
    bool Stopped() const { return stopped_.load(); }
    bool WaitStopped(std::chrono::milliseconds timeout);
    // Why serving ended other than by a stop (the peer went away, ...); empty while serving.
    std::string ServingError() const;

    const BlockLinkOptions& Options() const { return options_; }

    // A record of the given context and payload: the 25-byte header, then the payload.
    static RecordBytes MakeRecord(const RecordContext& context, RecordView payload)
    {
        return Tollmark::Varnock::Common::Link::MakeRecord(context, payload);
    }

private:
    enum class Served
    {
        Call,      // one call answered
        Nothing,   // another thread took the call first
        NotMine,   // the other side serves now, a stop is being answered, or serving ended
        StopLater, // StopThreadRunner, to be answered once the caller's command is done
    };
    struct CommandAnswer
    {
        std::vector<std::uint8_t> bytes;
        bool stopLater = false;
    };

    void Serve();
    bool WaitForServingTurn();
    Served ServePendingCall(bool inCommand, std::uint64_t readBeforeWait);
    void AnswerStopRequest();
    void ServeStop();
    void EndServing(const std::string& why);
    CommandAnswer ExchangeLocked(std::span<const std::uint8_t> request);
    bool BeginCommand();
    void EndCommand();

    BlockLinkOptions options_;
    RuntimeCallHandler& handler_;
    LinkChannel blockChannel;
    LinkChannel runtimeChannel;

    std::mutex blockChannelMutex_; // one command exchange at a time
    std::atomic<bool> closing_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> stopCommandSent_{false};

    // One runtime call at a time, from reading its request to its answer.
    std::mutex serveMutex_;
    // Requests read so far (counted under serveMutex): a thread that found
    // the channel readable and sees the same count once it serves knows that
    // the request is still there.
    std::atomic<std::uint64_t> requestsRead_{0};

    mutable std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    std::condition_variable servingTurnChanged_;
    bool commandServes_ = false;  // the thread of a command reads the runtime-call channel
    bool commandRunning_ = false; // a command waits for its answer
    bool stopPending_ = false;    // StopThreadRunner read, not answered yet: nobody else serves
    std::chrono::steady_clock::time_point lastCommandEnd_;
    bool servingEnded_ = false;
    std::string servingError_;
    ReplyCapture replies_;

    std::thread server_;
};

} // namespace Tollmark::Varnock::Runtime::Link
