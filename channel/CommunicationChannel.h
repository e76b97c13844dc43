#pragma once

// Named two-way message channels between processes of one user.
//
// A channel is a Unix-domain stream socket carrying length-prefixed messages
// (u32 little-endian byte count, then the bytes); each message read is one
// message written by the other end. docs/channel.md describes naming, roles,
// limits and error texts.
//
// The library exports these six functions, WriteDataParts, WaitForMessage and nothing else. Callers
// link it or look the functions up by name (dlopen/dlsym of CommunicationChannel.so); the *Function
// types below are the matching pointer types.

#include "common/Export.h"

#include <cstddef>
#include <cstdint>

extern "C"
{

    // Opens the channel `name`. A name without '/' is a socket in the channel
    // folder; a name with '/' is a socket path as it stands.
    // openExisting 1: connects to a channel the peer has created; fails at once
    // when there is none. openExisting 0: creates the channel and listens,
    // returning at once; the first read or write accepts the peer within
    // timeoutMs milliseconds (negative: without limit).
    // answersRequests tells which end answers requests (shown in the info text).
    // Returns an opaque handle, or null on failure (GetChannelOption(null, 1, ...)
    // then gives the calling thread's error text).
    VARNOCK_EXPORT void* InitChannel(const char* name, int answersRequests, int openExisting,
                                     int timeoutMs);

    // Closes the channel. Safe while other threads are inside calls on the same
    // handle: their calls fail and return. Later calls on the handle fail.
    // Returns 0, or -1 for a handle that is not open.
    VARNOCK_EXPORT int CloseChannel(void* handle);

    // Sends one message of `length` bytes. Returns `length`, negative on failure.
    VARNOCK_EXPORT int WriteData(void* handle, const void* data, int length);

    // Sends one message made of `count` parts (parts[i] holds lengths[i]
    // bytes), exactly as WriteData sends the parts joined, without joining
    // them first. At most MaxMessageParts parts. Returns the message's byte
    // count, negative on failure. An addition of this library: a caller that
    // looks the functions up by name falls back to WriteData without it.
    VARNOCK_EXPORT int WriteDataParts(void* handle, const void* const* parts, const int* lengths,
                                      int count);

    // Waits until one of `count` channels (at most MaxWaitedChannels) has a
    // message to read, or has ended, so that a ReadData on it starts at once;
    // a channel whose peer has not connected yet accepts it first. Returns the
    // index of that channel in `handles`, -1 when none within timeoutMs
    // (negative: without limit) or the wait was interrupted, and -2 on failure
    // (an unknown handle, a count out of range; GetChannelOption(handle, 1, ...)
    // of the channels then gives the text). When two threads read one channel,
    // the other may take the message first. An addition of this library, for
    // the runtime's end, which serves one channel while it waits on another.
    VARNOCK_EXPORT int WaitForMessage(void* const* handles, int count, int timeoutMs);

    // Waits for the next message and stores a pointer to its bytes in *data; the
    // bytes stay valid until FreeChannelMemory on the same handle (or until the
    // next successful ReadData on it). Returns the byte count, negative on failure.
    VARNOCK_EXPORT int ReadData(void* handle, void** data);

    // option 0: information text of the channel (path and role); option 1: the
    // text of its last error (with a null handle: the calling thread's last
    // InitChannel error). *size is the buffer's capacity on entry and is left
    // unchanged; the text is NUL-terminated and cut to fit. Returns the length of
    // the whole text (more than *size - 1 when it was cut), negative when nothing
    // was delivered.
    VARNOCK_EXPORT int GetChannelOption(void* handle, int option, char* buffer, std::size_t* size);

    // Releases the message obtained by the last ReadData on that handle.
    VARNOCK_EXPORT void FreeChannelMemory(void* handle);

} // extern "C"

namespace Tollmark::Varnock::Channel
{

// Largest message a channel carries; a larger one is a failure with a text.
inline constexpr std::uint32_t kMaxMessageBytes = 256u * 1024u * 1024u;
// Most parts WriteDataParts takes for one message.
inline constexpr int kMaxMessageParts = 16;
// Most channels WaitForMessage watches at once.
inline constexpr int kMaxWaitedChannels = 8;

inline constexpr int kInfoOption = 0;
inline constexpr int kLastErrorOption = 1;

using InitChannelFunction = void* (*)(const char*, int, int, int);
using CloseChannelFunction = int (*)(void*);
using WriteDataFunction = int (*)(void*, const void*, int);
using WriteDataPartsFunction = int (*)(void*, const void* const*, const int*, int);
using ReadDataFunction = int (*)(void*, void**);
using GetChannelOptionFunction = int (*)(void*, int, char*, std::size_t*);
using FreeChannelMemoryFunction = void (*)(void*);

} // namespace Tollmark::Varnock::Channel
