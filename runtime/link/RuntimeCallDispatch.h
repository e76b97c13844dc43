#pragma once
// From a decoded runtime-call request to the handler method of its call and
// back to the encoded answer.

#include "common/link/RecordHeader.h"
#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/RuntimeCallHandler.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime::Link
{

// An encoded answer. An instrument's answer is encoded in the string it was
// read into, so that a long one is held once, not twice.
class EncodedAnswer
{
public:
    EncodedAnswer() = default;
    EncodedAnswer(std::vector<std::uint8_t> bytes) : vector_(std::move(bytes)) {}
    explicit EncodedAnswer(std::string bytes) : string_(std::move(bytes)), inString_(true) {}

    std::span<const std::uint8_t> Bytes() const
    {
        if (inString_)
            return {reinterpret_cast<const std::uint8_t*>(string_.data()), string_.size()};
        return vector_;
    }

private:
    std::vector<std::uint8_t> vector_;
    std::string string_;
    bool inString_ = false;
};

// Calls the handler for the request and encodes the success answer of the
// call's kind. For SnpGetComplexValue it is the second answer (the two
// values); the first, status only, goes before it. Exceptions of the handler
// leave this function. StopThreadRunner is not dispatched (BlockLink serves it).
EncodedAnswer DispatchRuntimeCall(RuntimeCallHandler& handler,
                                  const Tollmark::Varnock::Common::Link::DecodedRequest& request);

} // namespace Tollmark::Varnock::Runtime::Link
