// RuntimeWrapperComChannel's life: finding the libraries, opening and closing
// both channels, the receive thread, and framing one runtime call and its answer.

#include "common/RuntimeWrapperComChannel.h"

#include "common/BlockBase.h"
#include "common/ComChannelAnswer.h"
#include "common/Exceptions.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace Tollmark::Varnock::Common
{
namespace
{

constexpr const char* kWriteRuntimeContext =
    "Tollmark::Varnock::Common::RuntimeWrapperComChannel::WriteRuntimeExecutionFunction";
constexpr const char* kReadRuntimeContext =
    "Tollmark::Varnock::Common::RuntimeWrapperComChannel::ReadRuntimeExecutionData";

// Texts from this size on are sent from the caller's memory.
constexpr std::size_t kSentInPlaceBytes = 64 * 1024;

template <class Fn> Fn Lookup(Platform::LibraryHandle library, const char* name)
{
    return reinterpret_cast<Fn>(Platform::FindSymbol(library, name));
}

std::string ReadOption(ComChannel::GetChannelOptionFn getOption, ComChannel::Handle channel,
                       int option, std::size_t& size)
{
    char buffer[ComChannel::kOptionBufferSize] = {};
    if (getOption(channel, option, buffer, &size) < 0)
        return {};
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

} // namespace

// The libraries a hosted block's wrapper works with: the block's own, for its
// block-function entry points, and the channel library, for the channels.
class ComChannelLibraries
{
public:
    // Finds both and looks up their entry points into the wrapper; throws
    // naming the library or the entry point that is missing.
    static void Load(RuntimeWrapperComChannel& w, const std::string& typeName)
    {
        const std::string libraryName = typeName + Platform::SharedLibrarySuffix();
        w.blockModule = Platform::FindLoadedLibrary(libraryName);
        if (w.blockModule == nullptr)
            throw std::runtime_error("Could not open the DLL file of block '" + typeName + "'");
        w.receiveMessageUserCallback_ = Lookup<ComChannel::ReceiveMessageUserCallbackFn>(
            w.blockModule, "ReceiveMessageUserCallback");
        w.catchEntry_ = Lookup<ComChannel::CatchFn>(w.blockModule, "Catch");
        w.checkBlockEntry_ = Lookup<ComChannel::CheckBlockFn>(w.blockModule, "CheckBlock");
        w.deleteUserBlock_ =
            Lookup<ComChannel::DeleteUserBlockFn>(w.blockModule, "DeleteUserBlock");
        w.parameterRecordSize_ = Lookup<ComChannel::ParameterRecordSizeFn>(
            w.blockModule, ComChannel::kParameterRecordSizeExport);
        for (auto [entry, name] :
             {std::pair<const void*, const char*>{
                  reinterpret_cast<const void*>(w.receiveMessageUserCallback_),
                  "ReceiveMessageUserCallback"},
              {reinterpret_cast<const void*>(w.catchEntry_), "Catch"},
              {reinterpret_cast<const void*>(w.checkBlockEntry_), "CheckBlock"}})
            if (entry == nullptr)
                throw std::runtime_error("The DLL file of block '" + typeName +
                                         "' has no entry point '" + name + "'");

        w.channelModule = Platform::OpenLibrary(std::string(ComChannel::kChannelLibraryBaseName) +
                                                Platform::SharedLibrarySuffix());
        if (w.channelModule == nullptr)
            throw std::runtime_error("Could not open the ComChannel DLL");
        w.initChannel_ = Lookup<ComChannel::InitChannelFn>(w.channelModule, "InitChannel");
        w.closeChannel_ = Lookup<ComChannel::CloseChannelFn>(w.channelModule, "CloseChannel");
        w.writeData_ = Lookup<ComChannel::WriteDataFn>(w.channelModule, "WriteData");
        w.readData_ = Lookup<ComChannel::ReadDataFn>(w.channelModule, "ReadData");
        w.getChannelOption_ =
            Lookup<ComChannel::GetChannelOptionFn>(w.channelModule, "GetChannelOption");
        w.freeChannelMemory_ =
            Lookup<ComChannel::FreeChannelMemoryFn>(w.channelModule, "FreeChannelMemory");
        w.writeDataParts_ = Lookup<ComChannel::WriteDataPartsFn>(w.channelModule,
                                                                 ComChannel::kWriteDataPartsExport);
        for (auto [entry, name] :
             {std::pair<const void*, const char*>{reinterpret_cast<const void*>(w.initChannel_),
                                                  "InitChannel"},
              {reinterpret_cast<const void*>(w.closeChannel_), "CloseChannel"},
              {reinterpret_cast<const void*>(w.writeData_), "WriteData"},
              {reinterpret_cast<const void*>(w.readData_), "ReadData"},
              {reinterpret_cast<const void*>(w.getChannelOption_), "GetChannelOption"},
              {reinterpret_cast<const void*>(w.freeChannelMemory_), "FreeChannelMemory"}})
            if (entry == nullptr)
                throw std::runtime_error(std::string("The ComChannel DLL has no entry point '") +
                                         name + "'");
    }
};

RuntimeWrapperComChannel::RuntimeWrapperComChannel(BlockBase* owner, std::string blockTypeName,
                                                   std::string blockChannelName,
                                                   std::string runtimeChannelName)
    : RuntimeWrapperBase(owner)
{
    std::string typeName = std::move(blockTypeName);
    std::string blockChannelText = std::move(blockChannelName);
    std::string runtimeChannelText = std::move(runtimeChannelName);
    blockName = block->GetBlockName();
    blockLabel = block->GetBlockLabel();
    threadName_ = blockLabel + "_ExecuteBlockFunctionExcept";

    // Whatever this constructor has acquired is released again if it fails:
    // the destructor does not run for a wrapper that was never constructed.
    struct Undo
    {
        RuntimeWrapperComChannel& w;
        bool armed = true;
        ~Undo()
        {
            if (!armed)
                return;
            if (w.runtimeChannel != nullptr)
                w.closeChannel_(w.runtimeChannel);
            if (w.blockChannel != nullptr)
                w.closeChannel_(w.blockChannel);
            Platform::CloseLibrary(w.channelModule);
            Platform::CloseLibrary(w.blockModule);
        }
    } undo{*this};

    ComChannelLibraries::Load(*this, typeName);

    auto open = [this](const std::string& name, int answersRequests)
    {
        ComChannel::Handle handle = initChannel_(name.c_str(), answersRequests, 1, -1);
        if (handle == nullptr)
        {
            std::size_t size = ComChannel::kOptionBufferSize;
            std::string text =
                ReadOption(getChannelOption_, nullptr, ComChannel::kLastErrorOption, size);
            throw StdException(text.empty() ? "Could not open the channel '" + name + "'" : text);
        }
        return handle;
    };
    blockChannel = open(blockChannelText, 1);
    runtimeChannel = open(runtimeChannelText, 0);

    std::size_t size =
        ComChannel::kOptionBufferSize; // one size variable for both, as the channel expects
    blockChannelInfo = ReadOption(getChannelOption_, blockChannel, ComChannel::kInfoOption, size);
    runtimeChannelInfo =
        ReadOption(getChannelOption_, runtimeChannel, ComChannel::kInfoOption, size);

    receiveThread =
        std::make_unique<std::thread>(&RuntimeWrapperComChannel::ExecuteBlockFunctionExcept, this);
    undo.armed = false;
}

RuntimeWrapperComChannel::~RuntimeWrapperComChannel()
{
    StopRuntimeThread();
    if (receiveThread && receiveThread->get_id() == std::this_thread::get_id())
    {
        // The receive thread would return into a destroyed wrapper: there is
        // no way on from here.
        std::cerr << "Block '" << blockLabel
                  << "': RuntimeWrapperComChannel destroyed on its own receive thread" << std::endl;
        std::terminate();
    }
    try
    {
        closeChannel_(runtimeChannel);
        {
            std::lock_guard<std::mutex> lock(blockChannelUse_);
            blockChannelClosed_ = true;
            closeChannel_(blockChannel);
        }
        if (receiveThread && receiveThread->joinable())
            receiveThread->join();
    }
    catch (const std::exception& e)
    {
        std::cerr << "Block '" << blockLabel << "': stopping the channel link failed: " << e.what()
                  << std::endl;
    }
    Platform::CloseLibrary(channelModule);
    Platform::CloseLibrary(blockModule);
}

void RuntimeWrapperComChannel::StopRuntimeThread() noexcept
{
    // The runtime answers only after it has stopped the receive loop with
    // its StopCommand; a runtime that is gone is reported and skipped.
    try
    {
        const std::uint8_t request[4] = {0, 0, 0, 0};
        CheckChannelResult(runtimeChannel, writeData_(runtimeChannel, request, sizeof request),
                           kWriteRuntimeContext);
        void* answer = nullptr;
        CheckChannelResult(runtimeChannel, readData_(runtimeChannel, &answer), kReadRuntimeContext);
        freeChannelMemory_(runtimeChannel);
    }
    catch (const std::exception& e)
    {
        std::cerr << "Block '" << blockLabel << "': StopThreadRunner skipped: " << e.what()
                  << std::endl;
    }
}

void RuntimeWrapperComChannel::CheckChannelResult(ComChannel::Handle handle, int result,
                                                  const char* context)
{
    if (result >= 0)
        return;
    std::size_t size = ComChannel::kOptionBufferSize;
    char buffer[ComChannel::kOptionBufferSize] = {};
    if (getChannelOption_(handle, ComChannel::kLastErrorOption, buffer, &size) < 0)
    {
        std::snprintf(buffer, sizeof buffer,
                      "Error occurred during %s but error message was too big to retrieve it",
                      context);
    }
    buffer[sizeof buffer - 1] = '\0';
    throw StdException(buffer);
}

// --- runtime calls ---------------------------------------------------------

RuntimeWrapperComChannel::Answer
RuntimeWrapperComChannel::Call(Link::CallId id, std::initializer_list<Link::FieldValue> fields)
{
    const Link::CallSpec& row = Link::CallSpecOf(id);
    WriteRequest(row, std::span<const Link::FieldValue>(fields.begin(), fields.size()));
    return ReadAnswer(id, row.answer);
}

void RuntimeWrapperComChannel::WriteRequest(const Link::CallSpec& row,
                                            std::span<const Link::FieldValue> fields)
{
    // A long text (a file sent to the instrument) goes out from where the
    // caller holds it instead of being copied into the request first. A
    // request without one is encoded once, whole.
    const Link::WirePieces request = Link::EncodeRequestPieces(
        row, fields,
        writeDataParts_ != nullptr ? kSentInPlaceBytes : std::numeric_limits<std::size_t>::max());
    if (!request.outside.empty())
    {
        const std::vector<Link::Bytes> pieces = request.InOrder();
        if (pieces.size() <= ComChannel::kMaxWriteParts &&
            std::all_of(pieces.begin(), pieces.end(),
                        [](Link::Bytes piece)
                        { return piece.size() <= std::numeric_limits<int>::max(); }))
        {
            const void* parts[ComChannel::kMaxWriteParts];
            int lengths[ComChannel::kMaxWriteParts];
            for (std::size_t i = 0; i < pieces.size(); ++i)
            {
                parts[i] = pieces[i].data();
                lengths[i] = static_cast<int>(pieces[i].size());
            }
            CheckChannelResult(
                runtimeChannel,
                writeDataParts_(runtimeChannel, parts, lengths, static_cast<int>(pieces.size())),
                kWriteRuntimeContext);
            return;
        }
    }
    const std::vector<std::uint8_t> joined =
        request.outside.empty() ? std::vector<std::uint8_t>() : request.Joined();
    const std::vector<std::uint8_t>& bytes = request.outside.empty() ? request.own : joined;
    CheckChannelResult(runtimeChannel,
                       writeData_(runtimeChannel, bytes.data(), static_cast<int>(bytes.size())),
                       kWriteRuntimeContext);
}

RuntimeWrapperComChannel::Answer RuntimeWrapperComChannel::ReadAnswer(Link::CallId id,
                                                                      Link::AnswerKind kind)
{
    void* data = nullptr;
    int count = readData_(runtimeChannel, &data);
    CheckChannelResult(runtimeChannel, count, kReadRuntimeContext);
    Answer answer(*this);
    Link::DecodedAnswer decoded;
    try
    {
        decoded = Link::DecodeAnswer(
            kind, Link::Bytes(static_cast<const std::uint8_t*>(data),
                              data == nullptr ? 0 : static_cast<std::size_t>(count)));
    }
    catch (const Link::WireError& e)
    {
        answer.Release();
        throw StdException("Malformed answer of the runtime to " + std::string(Link::CallName(id)) +
                           ": " + e.what());
    }
    if (!decoded.ok)
    {
        std::string text(decoded.error);
        answer.Release();
        throw std::runtime_error(text);
    }
    answer.value = decoded.value;
    return answer;
}

void RuntimeWrapperComChannel::FreeRuntimeAnswer()
{
    freeChannelMemory_(runtimeChannel);
}

// --- debugger wait ---------------------------------------------------------

void RuntimeWrapperComChannel::WaitDebug()
{
    Platform::WaitForDebugger("Breakpoint in Block " + blockLabel,
                              "Please attach to the process VarnockBlockSurrogate.exe (ID:" +
                                  std::to_string(Platform::CurrentProcessId()) + ") now.");
}

void RuntimeWrapperComChannel::WaitDebugOnce()
{
    if (debugShown)
        return;
    WaitDebug();
    debugShown = true;
}

} // namespace Tollmark::Varnock::Common
