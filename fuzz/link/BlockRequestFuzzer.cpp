// The parsers that read requests from the other side of a channel: the
// block's parser of block-function requests (first byte even) and the
// runtime's decoder of runtime-call requests (first byte odd). Whatever they
// accept must lie inside the message and encode back to the same bytes.

#include "common/link/BlockFunctionCodec.h"
#include "common/link/RuntimeCallCodec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace W = Tollmark::Varnock::Common::Link;

namespace
{

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool Inside(const void* part, std::size_t size, W::Bytes message)
{
    auto* p = static_cast<const std::uint8_t*>(part);
    return size == 0 || (p >= message.data() && p + size <= message.data() + message.size());
}

void BlockRequest(W::Bytes message)
{
    try
    {
        if (W::ParseCommand(message) != 0)
            return;
        W::ExecuteRequest request = W::ParseExecuteRequest(message);
        for (std::string_view text : {request.blockName, request.spareText, request.functionId,
                                      request.resultTag, request.replyRoute})
            Require(Inside(text.data(), text.size() + 1, message) &&
                    text.data()[text.size()] == '\0');
        Require(Inside(request.record.data(), request.record.size(), message));
        Require(request.record.size() >= W::kRecordHeaderSize);
        Require(W::ReadRecordSize(request.record.data()) ==
                static_cast<std::int32_t>(request.record.size()));
        Require(request.token.size() == W::kTokenSize && Inside(request.token.data(), 8, message));
        std::vector<std::uint8_t> again = W::EncodeExecuteRequest(request);
        Require(again.size() <= message.size() &&
                std::memcmp(again.data(), message.data(), again.size()) == 0);
    }
    catch (const W::WireError&)
    {
    }
}

void RuntimeRequest(W::Bytes message)
{
    try
    {
        W::DecodedRequest request = W::DecodeRequest(message);
        std::vector<std::uint8_t> again = W::EncodeRequest(*request.row, request.fields);
        Require(again.size() == message.size() &&
                std::memcmp(again.data(), message.data(), again.size()) == 0);
    }
    catch (const W::WireError&)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    W::Bytes message(data + 1, size - 1);
    if (data[0] % 2 == 0)
        BlockRequest(message);
    else
        RuntimeRequest(message);
    return 0;
}
