#pragma once

// A block library's exported C entry points, through which the host and the
// channel link reach every block instance by name. The framework defines
// them once for every block library.

#include "common/Export.h"

#include "common/definition/RecordInfo.h"

#include <memory>
#include <span>

namespace Tollmark::Varnock::Common
{
struct BlockInstanceDllInfo;
namespace Internal
{
class IVarnockCallback;
}

// What each block library defines for its entry points: a new instance of
// its block class, and the provided functions of its definition class
// (the generated kProvidedFunctions).
std::unique_ptr<Internal::IVarnockCallback> NewBlockInstance(const BlockInstanceDllInfo& info);
std::span<const FunctionInfo> ProvidedBlockFunctions();

} // namespace Tollmark::Varnock::Common

extern "C"
{
    VARNOCK_EXPORT void
    InstantiateBlock(const Tollmark::Varnock::Common::BlockInstanceDllInfo* info);
    VARNOCK_EXPORT void AddBlock(const char* blockName,
                                 Tollmark::Varnock::Common::Internal::IVarnockCallback* instance);
    // result: at least 256 bytes; byte 0 the check flag, then the message.
    VARNOCK_EXPORT void CheckBlock(const char* blockName, char* result);
    // replyPayload is ignored: the catch reply has no fields.
    VARNOCK_EXPORT void Catch(const char* blockName, void* replyPayload);
    VARNOCK_EXPORT void DeleteUserBlock(const char* blockName);
    VARNOCK_EXPORT void ReceiveMessageUserCallback(const char* blockName, const char* spareText,
                                                   const char* functionId, const char* resultTag,
                                                   void** parameter, void** replyHandle,
                                                   const char* replyRoute);
    // The size of a function's parameter record, header included, so that the
    // channel link can refuse a short record before anything reads it; −1 for
    // a function id this block does not provide.
    VARNOCK_EXPORT int GetParameterRecordSize(const char* functionId);
}
