// The receive thread of RuntimeWrapperComChannel: BlockFunctionServer serves
// the block-function channel one request at a time and answers each one.

#include "common/ComChannelReceiveLoop.h"

#include "common/BlockBase.h"
#include "common/Exceptions.h"
#include "common/FrameworkRecords.h"
#include "common/MessageRecord.h"
#include "common/RuntimeWrapperComChannel.h"
#include "common/link/BlockFunctionCodec.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>

namespace Tollmark::Varnock::Common
{
namespace
{

constexpr const char* kReadBlockContext =
    "Tollmark::Varnock::Common::RuntimeWrapperComChannel::ReadBlockFunctionData";
constexpr const char* kWriteBlockContext =
    "Tollmark::Varnock::Common::RuntimeWrapperComChannel::WriteBlockFunctionReplyData";

std::vector<std::uint8_t> RecordAnswer(const void* payload, std::size_t recordSize,
                                       bool leadingByte)
{
    const auto* start = static_cast<const std::uint8_t*>(payload) - Link::kRecordHeaderSize;
    std::vector<std::uint8_t> answer;
    answer.reserve(recordSize + (leadingByte ? 1 : 0));
    if (leadingByte)
        answer.push_back(Link::kCheckAnswerLead);
    answer.insert(answer.end(), start, start + recordSize);
    return answer;
}

} // namespace

void BlockFunctionServer::ServeExcept()
{
    Platform::NameCurrentThread(w_.threadName_);
    try
    {
        Serve(false);
        return;
    }
    catch (...)
    {
        // Whatever the loop did not handle costs the request being served a
        // failure answer; serving goes on once more.
    }
    try
    {
        Serve(true);
    }
    catch (const std::exception& e)
    {
        // Only channel failures get here: the channel is unusable, so there is
        // no one left to answer.
        std::cerr << "Block '" << w_.blockLabel
                  << "': block-function channel failed, receive loop ends: " << e.what()
                  << std::endl;
    }
}

void BlockFunctionServer::Serve(bool afterFault)
{
    if (afterFault)
    {
        std::lock_guard<std::mutex> lock(w_.blockChannelUse_);
        if (w_.blockChannelClosed_)
            return;
        const std::vector<std::uint8_t> answer =
            Link::EncodeBlockFailure("SEH Exception occurred in block '" + w_.blockLabel + "'");
        w_.CheckChannelResult(
            w_.blockChannel,
            w_.writeData_(w_.blockChannel, answer.data(), static_cast<int>(answer.size())),
            kWriteBlockContext);
        w_.freeChannelMemory_(w_.blockChannel);
    }
    bool stopped = false;
    while (!stopped)
    {
        void* request = nullptr;
        int count = w_.readData_(w_.blockChannel, &request);
        std::lock_guard<std::mutex> lock(w_.blockChannelUse_);
        if (w_.blockChannelClosed_)
            return;
        std::vector<std::uint8_t> answer;
        try
        {
            w_.CheckChannelResult(w_.blockChannel, count, kReadBlockContext);
            answer = Answer(Link::Bytes(static_cast<const std::uint8_t*>(request),
                                        request == nullptr ? 0 : static_cast<std::size_t>(count)),
                            stopped);
        }
        catch (const std::exception& e)
        {
            answer = Link::EncodeBlockFailure(e.what());
        }
        WriteAnswer(answer);
    }
}

void BlockFunctionServer::WriteAnswer(const std::vector<std::uint8_t>& answer)
{
    w_.CheckChannelResult(
        w_.blockChannel,
        w_.writeData_(w_.blockChannel, answer.data(), static_cast<int>(answer.size())),
        kWriteBlockContext);
    w_.freeChannelMemory_(w_.blockChannel);
}

std::vector<std::uint8_t> BlockFunctionServer::Answer(Link::Bytes request, bool& stopped)
{
    const std::uint32_t command = Link::ParseCommand(request);
    switch (static_cast<Link::BlockCommand>(command))
    {
    case Link::BlockCommand::ExecuteFunction:
        return Execute(request);
    case Link::BlockCommand::CheckBlock:
        return CheckBlock();
    case Link::BlockCommand::Catch:
        return Catch();
    case Link::BlockCommand::Stop:
        stopped = true;
        return {Link::kStopAnswer.begin(), Link::kStopAnswer.end()};
    }
    char text[255];
    std::snprintf(text, sizeof text,
                  "Block '%s'receivedData not recognized: '%d'. RuntimeWrapperComChannel waked up "
                  "sporadically",
                  w_.blockLabel.c_str(), static_cast<int>(command));
    throw std::runtime_error(text);
}

std::vector<std::uint8_t> BlockFunctionServer::Execute(Link::Bytes message)
{
    Link::ExecuteRequest request;
    try
    {
        request = Link::ParseExecuteRequest(message);
    }
    catch (const Link::WireError& e)
    {
        throw std::runtime_error("Block '" + w_.blockLabel +
                                 "' received a malformed block function request: " + e.what());
    }
    if (request.blockName != w_.blockName)
        throw std::runtime_error("Block '" + w_.blockLabel + "' (instance '" + w_.blockName +
                                 "') received a block function request for the instance '" +
                                 std::string(request.blockName) + "'");
    if (w_.parameterRecordSize_ != nullptr)
    {
        // The block reads its fields at fixed offsets: a shorter record would
        // be read past its end.
        int expected = w_.parameterRecordSize_(request.functionId.data());
        if (expected >= 0 && request.record.size() < static_cast<std::size_t>(expected))
            throw std::runtime_error("Block '" + w_.blockLabel + "': the parameter record of '" +
                                     std::string(request.functionId) + "' holds " +
                                     std::to_string(request.record.size()) + " bytes, " +
                                     std::to_string(expected) + " expected");
    }

    const Link::RecordContext context = Link::ReadRecordContext(request.record.data());
    w_.block->SetContextWord0(context.word0);
    w_.block->SetContextWord2(context.word2);
    w_.block->SetContextWord1(context.word1);
    w_.block->SetContextByte(context.byte);
    w_.block->SetContextWord3(context.word3);

    // The texts are followed by their NULs in the message itself.
    void* parameter = const_cast<std::uint8_t*>(request.record.data()) + Link::kRecordHeaderSize;
    void* replyHandle = const_cast<std::uint8_t*>(request.token.data());
    w_.receiveMessageUserCallback_(request.blockName.data(), request.spareText.data(),
                                   request.functionId.data(), request.resultTag.data(), &parameter,
                                   &replyHandle, request.replyRoute.data());
    return {Link::kExecuteAnswer.begin(), Link::kExecuteAnswer.end()};
}

std::vector<std::uint8_t> BlockFunctionServer::CheckBlock()
{
    MessagePtr<Internal::ReplyCheckBlockType> record(static_cast<Internal::ReplyCheckBlockType*>(
        CreateMessageRecord(sizeof(Internal::ReplyCheckBlockType), ContextOf(*w_.block))));
    std::memset(record.get(), 0, sizeof(Internal::ReplyCheckBlockType));
    try
    {
        w_.checkBlockEntry_(w_.blockName.c_str(), reinterpret_cast<char*>(record.get()));
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error("Exception in block '" + w_.blockLabel +
                                 "' during CheckBlock: " + e.what());
    }
    return RecordAnswer(record.get(), Link::kCheckRecordSize, true);
}

std::vector<std::uint8_t> BlockFunctionServer::Catch()
{
    MessagePtr<Internal::ReplyCatchType> record(static_cast<Internal::ReplyCatchType*>(
        CreateMessageRecord(sizeof(Internal::ReplyCatchType), ContextOf(*w_.block))));
    std::memset(record.get(), 0, sizeof(Internal::ReplyCatchType));
    try
    {
        w_.catchEntry_(w_.blockName.c_str(), record.get());
    }
    catch (const std::exception& e)
    {
        const std::string text =
            "Exception in block '" + w_.blockLabel + "' during Catch: " + e.what();
        try
        {
            w_.SendLogConsole(1, text);
        }
        catch (const std::exception& logFailure)
        {
            std::cerr << text << " (not logged: " << logFailure.what() << ")" << std::endl;
        }
    }
    return RecordAnswer(record.get(), Link::kCatchRecordSize, false);
}

// The receive loop's operations of RuntimeWrapperComChannel, kept for the
// block's exported interface; each is the server's.

void RuntimeWrapperComChannel::ExecuteBlockFunctionExcept()
{
    BlockFunctionServer(*this).ServeExcept();
}

void RuntimeWrapperComChannel::ExecuteBlockFunction(bool afterFault)
{
    BlockFunctionServer(*this).Serve(afterFault);
}

void RuntimeWrapperComChannel::WriteBlockAnswer(const std::vector<std::uint8_t>& answer)
{
    BlockFunctionServer(*this).WriteAnswer(answer);
}

std::vector<std::uint8_t> RuntimeWrapperComChannel::AnswerRequest(Link::Bytes request,
                                                                  bool& stopped)
{
    return BlockFunctionServer(*this).Answer(request, stopped);
}

std::vector<std::uint8_t> RuntimeWrapperComChannel::ExecuteFunction(Link::Bytes request)
{
    return BlockFunctionServer(*this).Execute(request);
}

std::vector<std::uint8_t> RuntimeWrapperComChannel::CheckBlockAnswer()
{
    return BlockFunctionServer(*this).CheckBlock();
}

std::vector<std::uint8_t> RuntimeWrapperComChannel::CatchAnswer()
{
    return BlockFunctionServer(*this).Catch();
}

} // namespace Tollmark::Varnock::Common
