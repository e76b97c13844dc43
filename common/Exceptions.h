#pragma once

// The exceptions of the block framework, exported so that the host and the
// runtime can catch them by type.

#include "common/Export.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace Tollmark::Varnock::Common
{

// Failures raised by the block framework itself (timers, record allocation).
class VARNOCK_EXPORT BlockException : public std::logic_error
{
public:
    explicit BlockException(const std::string& message) : std::logic_error(message) {}
    explicit BlockException(const char* message) : std::logic_error(message) {}
};

// Raised by every operation of a runtime wrapper that has no runtime behind it.
// what() is the full sentence; FunctionName() the qualified operation name.
class VARNOCK_EXPORT FunctionNotSupportedException : public std::logic_error
{
public:
    explicit FunctionNotSupportedException(const std::string& qualifiedName)
        : std::logic_error(ComposeMessage(qualifiedName)), functionName_(qualifiedName)
    {
    }

    const std::string& FunctionName() const noexcept { return functionName_; }

    static std::string ComposeMessage(const std::string& qualifiedName)
    {
        return "The execution method" + qualifiedName +
               " is not supported in DLL mode without Varnock environment. Please do not use "
               "this function in DLL mode.";
    }

private:
    std::string functionName_;
};

// An exception that carries a std::string message over any exception base
// that has a default constructor; only the std::exception instance is used.
template <class Base> class VARNOCK_EXPORT MessageException : public Base
{
public:
    explicit MessageException(std::string text) : message_(std::move(text)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

using StdException = MessageException<std::exception>;

} // namespace Tollmark::Varnock::Common
