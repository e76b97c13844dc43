// The runtime's end of one block instance's link: opening its channels,
// serving its runtime calls on their thread and asking it to run block functions.

#include "runtime/link/BlockLink.h"

#include "common/link/BlockFunctionCodec.h"
#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/RuntimeCallDispatch.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Tollmark::Varnock::Runtime::Link
{
namespace
{

namespace W = Tollmark::Varnock::Common::Link;

std::vector<std::uint8_t> ToVector(W::Bytes bytes)
{
    return {bytes.begin(), bytes.end()};
}

} // namespace

BlockLink::BlockLink(BlockLinkOptions linkOptions, RuntimeCallHandler& callHandler)
    : options_(std::move(linkOptions)), handler_(callHandler),
      blockChannel(options_.blockChannel, false, options_.acceptTimeoutMs),
      runtimeChannel(options_.runtimeChannel, true, options_.acceptTimeoutMs)
{
    server_ = std::thread(&BlockLink::Serve, this);
}

BlockLink::~BlockLink()
{
    closing_ = true;
    {
        // Taken so that a serving thread about to wait sees `closing` first.
        std::lock_guard<std::mutex> lock(stateMutex_);
    }
    servingTurnChanged_.notify_all();
    runtimeChannel.Close();
    blockChannel.Close();
    if (server_.joinable())
        server_.join();
}

std::vector<std::uint8_t> BlockLink::Exchange(std::span<const std::uint8_t> request)
{
    CommandAnswer answer = ExchangeLocked(request);
    // Answered only now: the stop exchange needs the block-function channel.
    if (answer.stopLater)
        AnswerStopRequest();
    return std::move(answer.bytes);
}

BlockLink::CommandAnswer BlockLink::ExchangeLocked(std::span<const std::uint8_t> request)
{
    std::lock_guard<std::mutex> lock(blockChannelMutex_);
    if (request.size() >= 4 &&
        W::ParseCommand(request) == static_cast<std::uint32_t>(W::BlockCommand::Stop))
        stopCommandSent_ = true;
    CommandAnswer answer;
    bool serving = BeginCommand();
    try
    {
        blockChannel.Write(request);
        while (serving)
        {
            const std::uint64_t readBefore = requestsRead_.load();
            int ready = 0;
            try
            {
                ready = LinkChannel::WaitForMessage({&blockChannel, &runtimeChannel}, -1);
            }
            catch (const ChannelFailure&)
            {
                // The runtime-call channel never connected: the link's own
                // thread meets the same failure and reports it.
                break;
            }
            if (ready == 0)
                break;
            if (ready != 1)
                continue; // interrupted
            const Served served = ServePendingCall(true, readBefore);
            answer.stopLater = answer.stopLater || served == Served::StopLater;
            serving = served == Served::Call || served == Served::Nothing;
        }
        LinkChannel::Message message = blockChannel.Read();
        answer.bytes = ToVector(message.Bytes());
    }
    catch (...)
    {
        EndCommand();
        if (answer.stopLater)
            AnswerStopRequest();
        throw;
    }
    EndCommand();
    return answer;
}

bool BlockLink::BeginCommand()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    commandRunning_ = true;
    if (servingEnded_ || stopPending_)
        return false;
    commandServes_ = true;
    return true;
}

void BlockLink::EndCommand()
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    commandRunning_ = false;
    lastCommandEnd_ = std::chrono::steady_clock::now();
}

void BlockLink::ServeInBackground()
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        commandServes_ = false;
    }
    servingTurnChanged_.notify_all();
}

ExecuteResult BlockLink::Execute(const ExecuteCall& call)
{
    const ReplyToken token = replies_.Begin(call.wantReply);
    std::uint8_t tokenBytes[W::kTokenSize];
    std::memcpy(tokenBytes, &token, sizeof tokenBytes);
    W::ExecuteRequest request{options_.instance, call.spareText, call.functionId, call.resultTag,
                              call.record,       tokenBytes,     call.replyRoute};
    const std::vector<std::uint8_t> answer = Exchange(W::EncodeExecuteRequest(request));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::ExecuteFunction, answer);

    ExecuteResult result = replies_.Take();
    result.ok = decoded.ok;
    result.error = decoded.error;
    result.token = token;
    return result;
}

CheckResult BlockLink::Check()
{
    const std::vector<std::uint8_t> answer =
        Exchange(W::EncodeCommand(W::BlockCommand::CheckBlock));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::CheckBlock, answer);
    CheckResult result;
    result.ok = decoded.ok;
    result.error = decoded.error;
    if (decoded.ok)
    {
        W::CheckOutcome outcome = W::ReadCheckRecord(decoded.record);
        result.passed = outcome.passed;
        result.message = outcome.message;
    }
    return result;
}

CatchResult BlockLink::Catch()
{
    const std::vector<std::uint8_t> answer = Exchange(W::EncodeCommand(W::BlockCommand::Catch));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::Catch, answer);
    return {decoded.ok, decoded.error};
}

bool BlockLink::WaitStopped(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    stateChanged_.wait_for(lock, timeout, [this] { return stopped_.load() || servingEnded_; });
    return stopped_.load();
}

std::string BlockLink::ServingError() const
{
    std::lock_guard<std::mutex> lock(stateMutex_);
    return servingError_;
}

void BlockLink::ServeStop()
{
    // The block's receive thread ends with this exchange; only then may the
    // block go on to close its channels. A receive thread that was stopped
    // before would never answer a second one.
    if (stopCommandSent_)
        return;
    const std::vector<std::uint8_t> answer = Exchange(W::EncodeCommand(W::BlockCommand::Stop));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::Stop, answer);
    if (!decoded.ok)
        std::cerr << "Block '" << options_.instance
                  << "' answered the stop command with: " << decoded.error << std::endl;
}

void BlockLink::AnswerStopRequest()
{
    try
    {
        ServeStop();
        {
            // Marked before the answer: the block may be gone right after it.
            std::lock_guard<std::mutex> lock(stateMutex_);
            stopped_ = true;
        }
        stateChanged_.notify_all();
        runtimeChannel.Write(W::EncodeAnswer(W::AnswerKind::None, {}));
    }
    catch (const std::exception& e)
    {
        EndServing(e.what());
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        stopPending_ = false;
    }
    servingTurnChanged_.notify_all();
}

void BlockLink::EndServing(const std::string& why)
{
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!servingEnded_ && !closing_ && !stopped_)
            servingError_ = why;
        servingEnded_ = true;
    }
    stateChanged_.notify_all();
    servingTurnChanged_.notify_all();
}

bool BlockLink::WaitForServingTurn()
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    for (;;)
    {
        if (closing_ || servingEnded_)
            return false;
        if (!commandServes_ && !stopPending_)
            return true;
        if (commandServes_ && !commandRunning_ &&
            std::chrono::steady_clock::now() - lastCommandEnd_ >= kCommandsServeFor)
        {
            commandServes_ = false;
            continue;
        }
        servingTurnChanged_.wait_for(lock, kCommandsServeFor);
    }
}

void BlockLink::Serve()
{
    while (WaitForServingTurn())
    {
        const std::uint64_t readBefore = requestsRead_.load();
        try
        {
            if (LinkChannel::WaitForMessage({&runtimeChannel}, -1) != 0)
                continue;
        }
        catch (const std::exception& e)
        {
            EndServing(e.what());
            break;
        }
        ServePendingCall(false, readBefore);
    }
    EndServing("");
}

BlockLink::Served BlockLink::ServePendingCall(bool inCommand, std::uint64_t readBeforeWait)
{
    std::unique_lock<std::mutex> serving(serveMutex_);
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (servingEnded_ || stopPending_ || (!inCommand && commandServes_))
            return Served::NotMine;
    }
    try
    {
        if (requestsRead_.load() != readBeforeWait &&
            LinkChannel::WaitForMessage({&runtimeChannel}, 0) != 0)
            return Served::Nothing; // another thread has taken it
        LinkChannel::Message request = runtimeChannel.Read();
        requestsRead_.fetch_add(1);
        if (options_.observeRequest)
            options_.observeRequest(request.Bytes());
        if (options_.interceptRequest)
        {
            if (std::optional<std::vector<std::uint8_t>> own =
                    options_.interceptRequest(request.Bytes()))
            {
                request.Release();
                runtimeChannel.Write(*own);
                return Served::Call;
            }
        }
        EncodedAnswer answer;
        std::vector<std::uint8_t> firstAnswer; // SnpGetComplexValue answers twice
        try
        {
            W::DecodedRequest decoded = W::DecodeRequest(request.Bytes());
            if (decoded.row->id == W::CallId::StopThreadRunner)
            {
                request.Release();
                {
                    // Nobody reads the channel until the stop is answered.
                    std::lock_guard<std::mutex> lock(stateMutex_);
                    stopPending_ = true;
                }
                serving.unlock();
                if (inCommand)
                    return Served::StopLater;
                AnswerStopRequest();
                return Served::Call;
            }
            replies_.Capture(decoded);
            answer = DispatchRuntimeCall(handler_, decoded);
            if (decoded.row->answer == W::AnswerKind::ComplexPair)
                firstAnswer = W::EncodeAnswer(W::AnswerKind::None, {});
        }
        catch (const ChannelFailure&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            answer = W::EncodeFailureAnswer(e.what());
            firstAnswer.clear();
        }
        catch (...)
        {
            answer = W::EncodeFailureAnswer("Runtime call failed with an unknown exception");
            firstAnswer.clear();
        }
        if (!firstAnswer.empty())
            runtimeChannel.Write(firstAnswer);
        runtimeChannel.Write(answer.Bytes());
        // Released after the answer: the block waits for it, not for the
        // memory of a long request to be given back.
        request.Release();
        return Served::Call;
    }
    catch (const std::exception& e)
    {
        EndServing(e.what());
        return Served::NotMine;
    }
}

} // namespace Tollmark::Varnock::Runtime::Link
