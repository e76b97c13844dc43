#include "runtime/link/BlockLink.h"

#include "common/link/BlockFunctionCodec.h"
#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/RuntimeCallDispatch.h"

#include <cstring>
#include <iostream>

namespace Varnock::Runtime::Link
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
    : options(std::move(linkOptions)), handler(callHandler),
      blockChannel(options.blockChannel, false, options.acceptTimeoutMs),
      runtimeChannel(options.runtimeChannel, true, options.acceptTimeoutMs)
{
    server = std::thread(&BlockLink::Serve, this);
}

BlockLink::~BlockLink()
{
    closing = true;
    runtimeChannel.Close();
    blockChannel.Close();
    if (server.joinable())
        server.join();
}

RecordBytes BlockLink::MakeRecord(const RecordContext& context,
                                  std::span<const std::uint8_t> payload)
{
    RecordBytes record(W::kRecordHeaderSize + payload.size());
    W::WriteRecordHeader(record.data(), context, static_cast<std::int32_t>(record.size()));
    std::memcpy(record.data() + W::kRecordHeaderSize, payload.data(), payload.size());
    return record;
}

std::vector<std::uint8_t> BlockLink::Exchange(std::span<const std::uint8_t> request)
{
    std::lock_guard<std::mutex> lock(blockChannelMutex);
    if (request.size() >= 4 &&
        W::ParseCommand(request) == static_cast<std::uint32_t>(W::BlockCommand::Stop))
        stopCommandSent = true;
    blockChannel.Write(request);
    LinkChannel::Message answer = blockChannel.Read();
    return ToVector(answer.Bytes());
}

ExecuteResult BlockLink::Execute(const ExecuteCall& call)
{
    ReplyToken token = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (call.wantReply)
            token = nextToken++;
        pendingToken = token;
        captured = ExecuteResult{};
    }
    std::uint8_t tokenBytes[W::kTokenSize];
    std::memcpy(tokenBytes, &token, sizeof tokenBytes);
    W::ExecuteRequest request{options.instance, call.spareText, call.functionId, call.resultTag,
                              call.record,      tokenBytes,     call.replyRoute};
    const std::vector<std::uint8_t> answer = Exchange(W::EncodeExecuteRequest(request));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::ExecuteFunction, answer);

    std::lock_guard<std::mutex> lock(stateMutex);
    ExecuteResult result = std::move(captured);
    captured = ExecuteResult{};
    pendingToken = 0;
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
    std::unique_lock<std::mutex> lock(stateMutex);
    stateChanged.wait_for(lock, timeout, [this] { return stopped.load() || servingEnded; });
    return stopped.load();
}

std::string BlockLink::ServingError() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return servingError;
}

void BlockLink::CaptureReply(const W::DecodedRequest& request)
{
    using W::CallId;
    const CallId id = request.row->id;
    if (id != CallId::SendReplyMsg && id != CallId::SendReplyMsgData &&
        id != CallId::SendReplyMsgString)
        return;
    ReplyToken token = 0;
    std::memcpy(&token, std::get<std::string_view>(request.fields[1]).data(), sizeof token);
    std::lock_guard<std::mutex> lock(stateMutex);
    if (token == 0 || token != pendingToken)
        return;
    captured.replied = true;
    std::string_view payload = std::get<std::string_view>(request.fields[3]);
    if (id == CallId::SendReplyMsgString)
        captured.replyText = std::string(payload);
    else if (!payload.empty())
        captured.reply = RecordBytes(payload.begin(), payload.end());
}

void BlockLink::ServeStop()
{
    // The block's receive thread ends with this exchange; only then may the
    // block go on to close its channels. A receive thread that was stopped
    // before would never answer a second one.
    if (stopCommandSent)
        return;
    const std::vector<std::uint8_t> answer = Exchange(W::EncodeCommand(W::BlockCommand::Stop));
    W::BlockAnswer decoded = W::DecodeBlockAnswer(W::BlockCommand::Stop, answer);
    if (!decoded.ok)
        std::cerr << "Block '" << options.instance
                  << "' answered the stop command with: " << decoded.error << std::endl;
}

void BlockLink::Serve()
{
    std::string endText;
    while (!closing)
    {
        EncodedAnswer answer;
        std::vector<std::uint8_t> firstAnswer; // SnpGetComplexValue answers twice
        try
        {
            LinkChannel::Message request = runtimeChannel.Read();
            if (options.observeRequest)
                options.observeRequest(request.Bytes());
            if (options.interceptRequest)
            {
                if (std::optional<std::vector<std::uint8_t>> own =
                        options.interceptRequest(request.Bytes()))
                {
                    request.Release();
                    runtimeChannel.Write(*own);
                    continue;
                }
            }
            try
            {
                W::DecodedRequest decoded = W::DecodeRequest(request.Bytes());
                if (decoded.row->id == W::CallId::StopThreadRunner)
                {
                    request.Release();
                    ServeStop();
                    {
                        // Marked before the answer: the block may be gone right after it.
                        std::lock_guard<std::mutex> lock(stateMutex);
                        stopped = true;
                    }
                    stateChanged.notify_all();
                    runtimeChannel.Write(W::EncodeAnswer(W::AnswerKind::None, {}));
                    continue;
                }
                CaptureReply(decoded);
                answer = DispatchRuntimeCall(handler, decoded);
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
        }
        catch (const std::exception& e)
        {
            endText = e.what();
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        servingEnded = true;
        if (!closing && !stopped)
            servingError = endText;
    }
    stateChanged.notify_all();
}

} // namespace Varnock::Runtime::Link
