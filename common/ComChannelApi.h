#pragma once
// Signatures of what RuntimeWrapperComChannel looks up by name: the six entry
// points of the channel library (and its optional WriteDataParts) and the
// block library's own exports.

#include <cstddef>

namespace Tollmark::Varnock::Common::ComChannel
{

using Handle = void*;

using InitChannelFn = Handle (*)(const char* name, int answersRequests, int openExisting,
                                 int timeoutMs);
using CloseChannelFn = int (*)(Handle channel);
using WriteDataFn = int (*)(Handle channel, const void* data, int length);
// Optional: one message from parts, as WriteData sends them joined.
using WriteDataPartsFn = int (*)(Handle channel, const void* const* parts, const int* lengths,
                                 int count);
using ReadDataFn = int (*)(Handle channel, void** data);
using GetChannelOptionFn = int (*)(Handle channel, int option, char* buffer, std::size_t* size);
using FreeChannelMemoryFn = void (*)(Handle channel);

using ReceiveMessageUserCallbackFn = void (*)(const char* blockName, const char* spareText,
                                              const char* functionId, const char* resultTag,
                                              void** parameter, void** replyHandle,
                                              const char* replyRoute);
using CheckBlockFn = void (*)(const char* blockName, char* result);
using CatchFn = void (*)(const char* blockName, void* replyPayload);
using DeleteUserBlockFn = void (*)(const char* blockName);
// Optional: the size of a function's parameter record (header included), or
// a negative value for a function the library does not know.
using ParameterRecordSizeFn = int (*)(const char* functionId);

inline constexpr const char* kChannelLibraryBaseName = "CommunicationChannel";
inline constexpr const char* kParameterRecordSizeExport = "GetParameterRecordSize";
inline constexpr const char* kWriteDataPartsExport = "WriteDataParts";
inline constexpr int kMaxWriteParts = 16;
inline constexpr int kInfoOption = 0;
inline constexpr int kLastErrorOption = 1;
inline constexpr std::size_t kOptionBufferSize = 255;

} // namespace Tollmark::Varnock::Common::ComChannel
