#pragma once

#include "common/Export.h"

#include <string>

// printf-style checking of the variadic log forms (argument 1 is `this`).
#define VARNOCK_PRINTF(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))

namespace Tollmark::Varnock::Common
{

// Console and execution log, results, path loss, messages to other blocks and
// replies. A "record" is a message record held by its payload address.
// Shared slot for slot by the block and the runtime wrapper.
class VARNOCK_EXPORT ISending
{
public:
    virtual ~ISending() = default;

    virtual void SendLogExecution(const char* format, ...) VARNOCK_PRINTF(2, 3) = 0;
    virtual void SendLogExecution(const std::string& text) = 0;
    virtual void SendLogConsole(int level, int colour, const char* format, ...)
        VARNOCK_PRINTF(4, 5) = 0;
    virtual void SendLogConsole(int level, int colour, const std::string& text) = 0;
    virtual void SendLogConsole(int level, const char* format, ...) VARNOCK_PRINTF(3, 4) = 0;
    virtual void SendLogConsole(int level, const std::string& text) = 0;
    virtual void SendSyncLogConsole(int level, int colour, const char* format, ...)
        VARNOCK_PRINTF(4, 5) = 0;
    virtual void SendSyncLogConsole(int level, int colour, const std::string& text) = 0;
    virtual void SendSyncLogConsole(int level, const char* format, ...) VARNOCK_PRINTF(3, 4) = 0;
    virtual void SendSyncLogConsole(int level, const std::string& text) = 0;

    virtual void SendSyncLogResult(unsigned int resultKind, const char* resultHeader,
                                   const char* resultUnit, const char* value) = 0;
    virtual void SendAsyncLogResult(unsigned int resultKind, const char* resultHeader,
                                    const char* resultUnit, const char* value) = 0;
    virtual void SendSyncLogResultDouble(unsigned int resultKind, const char* resultHeader,
                                         const char* resultUnit, unsigned int decimalPlaces,
                                         double value) = 0;
    virtual void SendAsyncLogResultDouble(unsigned int resultKind, const char* resultHeader,
                                          const char* resultUnit, unsigned int decimalPlaces,
                                          double value) = 0;
    virtual void SendSyncLogResultInt(unsigned int resultKind, const char* resultHeader,
                                      const char* resultUnit, int value) = 0;
    virtual void SendAsyncLogResultInt(unsigned int resultKind, const char* resultHeader,
                                       const char* resultUnit, int value) = 0;
    virtual void SendSyncLogResultByte(unsigned int resultKind, const char* resultHeader,
                                       const char* resultUnit, unsigned char value) = 0;
    virtual void SendAsyncLogResultByte(unsigned int resultKind, const char* resultHeader,
                                        const char* resultUnit, unsigned char value) = 0;

    virtual double SendSyncGetPathLoss(const char* path, double frequency, double value) = 0;
    virtual double SendSyncGetPathLoss(const std::string& path, double frequency, double value) = 0;

    virtual void* WaitForAsyncReply(const std::string& port) = 0;
    virtual void* WaitForAnyAsyncReply() = 0;

    virtual void* SendSyncMsg(std::string port, std::string functionId) = 0;
    virtual void* SendSyncMsgData(std::string port, std::string functionId, void* record) = 0;
    virtual void* SendSyncMsgString(std::string port, std::string functionId, std::string text) = 0;
    virtual void SendSyncSetDutFolderName(const char* folderName) = 0;
    virtual void SendAsyncMsg(std::string port, std::string functionId) = 0;
    virtual void SendAsyncMsgData(std::string port, std::string functionId, void* record) = 0;
    virtual void SendAsyncMsgString(std::string port, std::string functionId, std::string text) = 0;
    virtual void SendAsyncReplyMsg(std::string port, std::string functionId) = 0;
    virtual void SendAsyncReplyMsgData(std::string port, std::string functionId, void* record) = 0;
    virtual void SendAsyncReplyMsgString(std::string port, std::string functionId,
                                         std::string text) = 0;

    virtual void SendReplyMsg(void*& replyHandle, std::string replyRoute, void* record) = 0;
    virtual void SendReplyMsgData(void*& replyHandle, std::string replyRoute, void* record) = 0;
    virtual void SendReplyMsgString(void*& replyHandle, std::string replyRoute,
                                    std::string text) = 0;

    virtual void FreeMessageRuntime(void* record) = 0;
};

} // namespace Tollmark::Varnock::Common
