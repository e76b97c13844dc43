#pragma once
// The runtime wrapper of a block hosted by the surrogate: runtime calls over
// the runtime-call channel, block functions served from the block-function channel.

#include "common/ComChannelApi.h"
#include "common/Export.h"
#include "common/RuntimeWrapperBase.h"
#include "common/link/CallTable.h"
#include "common/link/RuntimeCallCodec.h"
#include "common/platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Tollmark::Varnock::Common
{

// The runtime wrapper of a block that runs in the surrogate host: every
// runtime call goes as one request and one answer over the runtime-call
// channel, and a receive thread serves the block-function channel, on which
// the runtime asks the block to execute a function, check itself, catch or stop.
class VARNOCK_EXPORT RuntimeWrapperComChannel : public RuntimeWrapperBase
{
public:
    // Finds the block's own loaded library (blockTypeName plus the library
    // suffix), loads the channel library, opens both channels and starts the
    // receive thread. The three texts are taken over.
    RuntimeWrapperComChannel(BlockBase* block, std::string blockTypeName,
                             std::string blockChannelName, std::string runtimeChannelName);
    // Sends StopThreadRunner, closes both channels and joins the receive
    // thread. Never throws: failures are written to standard error.
    ~RuntimeWrapperComChannel() override;

    // Option 0 of each channel, read at construction.
    const std::string& BlockChannelInfo() const { return blockChannelInfo; }
    const std::string& RuntimeChannelInfo() const { return runtimeChannelInfo; }

    // Throws StdException with the channel's error text when result is negative.
    void CheckChannelResult(ComChannel::Handle handle, int result, const char* context);

    // IRuntimeWrapper (the printf forms are FormattingRuntimeWrapper's)
    VARNOCK_RUNTIME_WRAPPER_OVERRIDES

private:
    class Answer;

    // One runtime call: the request framed from the table row of id, written,
    // and its answer read and checked. A failure answer is released and
    // raised as std::runtime_error with the runtime's text.
    Answer Call(Link::CallId id, std::initializer_list<Link::FieldValue> fields);
    void WriteRequest(const Link::CallSpec& row, std::span<const Link::FieldValue> fields);
    Answer ReadAnswer(Link::CallId id, Link::AnswerKind kind);
    void FreeRuntimeAnswer();

    friend class BlockFunctionServer;
    friend class ComChannelLibraries;

    // The receive loop: BlockFunctionServer's (ComChannelReceiveLoop.h).
    void ExecuteBlockFunctionExcept();
    void ExecuteBlockFunction(bool afterFault);
    // Builds the answer to one request; throws what becomes a failure answer.
    std::vector<std::uint8_t> AnswerRequest(Link::Bytes request, bool& stopped);
    std::vector<std::uint8_t> ExecuteFunction(Link::Bytes request);
    std::vector<std::uint8_t> CheckBlockAnswer();
    std::vector<std::uint8_t> CatchAnswer();
    // Writes an answer on the block-function channel and releases the request.
    void WriteBlockAnswer(const std::vector<std::uint8_t>& answer);

    void StopRuntimeThread() noexcept;

    // Channel library entry points.
    ComChannel::InitChannelFn initChannel_ = nullptr;
    ComChannel::CloseChannelFn closeChannel_ = nullptr;
    ComChannel::WriteDataFn writeData_ = nullptr;
    ComChannel::WriteDataPartsFn writeDataParts_ = nullptr; // null: a library without it
    ComChannel::ReadDataFn readData_ = nullptr;
    ComChannel::GetChannelOptionFn getChannelOption_ = nullptr;
    ComChannel::FreeChannelMemoryFn freeChannelMemory_ = nullptr;
    // Block library entry points (DeleteUserBlock is looked up, never called).
    ComChannel::ReceiveMessageUserCallbackFn receiveMessageUserCallback_ = nullptr;
    ComChannel::CatchFn catchEntry_ = nullptr;
    ComChannel::CheckBlockFn checkBlockEntry_ = nullptr;
    ComChannel::DeleteUserBlockFn deleteUserBlock_ = nullptr;
    ComChannel::Handle runtimeChannel = nullptr;
    ComChannel::Handle blockChannel = nullptr;
    Platform::LibraryHandle blockModule = nullptr;
    Platform::LibraryHandle channelModule = nullptr;
    std::string blockChannelInfo;
    std::string runtimeChannelInfo;
    bool debugShown = false;
    std::unique_ptr<std::thread> receiveThread;

    // Fixed for the block's life; copied at construction so that the receive
    // thread never reads them from a block still being constructed.
    std::string blockName;
    std::string blockLabel;
    std::string threadName_;
    // Optional export of the block library: the parameter record size of a function.
    ComChannel::ParameterRecordSizeFn parameterRecordSize_ = nullptr;

    // Held by the receive thread while it uses blockChannel between reads; the
    // destructor takes it to close the channel, so the thread never touches a
    // closed handle.
    std::mutex blockChannelUse_;
    bool blockChannelClosed_ = false;
};

} // namespace Tollmark::Varnock::Common
