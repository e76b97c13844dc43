#pragma once
// The server of a hosted block's block-function channel: the receive thread of
// RuntimeWrapperComChannel reads each request (execute a block function, check
// the block, catch, stop), has the block serve it and writes its answer. It
// works on the wrapper's channels and entry points, as the wrapper's friend.

#include "common/RuntimeWrapperComChannel.h"
#include "common/link/WireBuffer.h"

#include <cstdint>
#include <vector>

namespace Tollmark::Varnock::Common
{

class BlockFunctionServer
{
public:
    explicit BlockFunctionServer(RuntimeWrapperComChannel& wrapper) : w_(wrapper) {}

    // The receive loop: serves until the stop request; after a fault that the
    // loop did not handle, the request being served fails and serving goes on once more.
    void ServeExcept();
    void Serve(bool afterFault);
    // Writes an answer on the block-function channel and releases the request.
    void WriteAnswer(const std::vector<std::uint8_t>& answer);
    // Builds the answer to one request; throws what becomes a failure answer.
    std::vector<std::uint8_t> Answer(Link::Bytes request, bool& stopped);
    std::vector<std::uint8_t> Execute(Link::Bytes request);
    std::vector<std::uint8_t> CheckBlock();
    std::vector<std::uint8_t> Catch();

private:
    RuntimeWrapperComChannel& w_;
};

} // namespace Tollmark::Varnock::Common
