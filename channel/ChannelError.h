#pragma once

// The one exception of the channel library, whose text callers read back.

#include <stdexcept>

namespace Tollmark::Varnock::Channel
{

// A channel operation failed; what() is the text callers get through
// GetChannelOption(handle, 1, ...).
class ChannelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Tollmark::Varnock::Channel
