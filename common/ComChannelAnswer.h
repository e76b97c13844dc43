#pragma once
// The answer of one runtime call while RuntimeWrapperComChannel still holds
// it: its decoded payload views into the channel's message, which is released
// when the Answer goes (or at Release()).

#include "common/RuntimeWrapperComChannel.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace Tollmark::Varnock::Common
{

class RuntimeWrapperComChannel::Answer
{
public:
    explicit Answer(RuntimeWrapperComChannel& wrapper) : owner_(&wrapper) {}
    Answer(Answer&& other) noexcept
        : value(other.value), owner_(std::exchange(other.owner_, nullptr))
    {
    }
    Answer& operator=(Answer&&) = delete;
    ~Answer() { Release(); }

    void Release() noexcept
    {
        if (owner_ != nullptr)
            std::exchange(owner_, nullptr)->FreeRuntimeAnswer();
    }

    int Int() const { return static_cast<int>(static_cast<std::uint32_t>(value.number)); }
    bool Bool() const { return value.number != 0; }
    bool Flag() const { return value.flag != 0; }
    std::string Text() const { return std::string(value.data); }
    // A new NUL-terminated copy of the data, for the caller to delete[].
    char* NewText() const
    {
        char* copy = new char[value.data.size() + 1];
        std::memcpy(copy, value.data.data(), value.data.size());
        copy[value.data.size()] = '\0';
        return copy;
    }

    Link::AnswerValue value;

private:
    RuntimeWrapperComChannel* owner_;
};

} // namespace Tollmark::Varnock::Common
