// The defaults of RuntimeCallHandler: the calls that a runtime serves alike
// forward to one another, the replies to a block function are dropped (BlockLink
// takes them), and every other call throws CallNotServed.

#include "runtime/link/RuntimeCallHandler.h"

#include "common/RuntimeCallSignatures.h"

namespace Tollmark::Varnock::Runtime::Link
{

using Tollmark::Varnock::Common::Unused;

CallNotServed::CallNotServed(const std::string& callName)
    : std::runtime_error("Runtime call " + callName + " is not served by this runtime")
{
}

// ---- the rows whose default is Own ----

void RuntimeCallHandler::SendSyncSetDutFolderName(const std::string& block,
                                                  const std::string& folder)
{
    SetDutFolderName(block, folder);
}

void RuntimeCallHandler::SendSyncLogConsole(const std::string& block, int level,
                                            const std::string& text)
{
    SendLogConsole(block, level, text);
}

// The colour is the console's business: the colour forms log as the plain ones.
void RuntimeCallHandler::SendLogConsoleColor(const std::string& block, int level, int colour,
                                             const std::string& text)
{
    Unused(colour);
    SendLogConsole(block, level, text);
}

void RuntimeCallHandler::SendSyncLogConsoleColor(const std::string& block, int level, int colour,
                                                 const std::string& text)
{
    SendLogConsoleColor(block, level, colour, text);
}

// Each Async result form is its Sync twin.
void RuntimeCallHandler::SendAsyncLogResult(const std::string& block, unsigned int kind,
                                            const std::string& tag, const std::string& header,
                                            const std::string& unit, const std::string& value)
{
    SendSyncLogResult(block, kind, tag, header, unit, value);
}

void RuntimeCallHandler::SendAsyncLogResultDouble(const std::string& block, unsigned int kind,
                                                  const std::string& tag, const std::string& header,
                                                  const std::string& unit,
                                                  unsigned int decimalPlaces, double value)
{
    SendSyncLogResultDouble(block, kind, tag, header, unit, decimalPlaces, value);
}

void RuntimeCallHandler::SendAsyncLogResultInt(const std::string& block, unsigned int kind,
                                               const std::string& tag, const std::string& header,
                                               const std::string& unit, int value)
{
    SendSyncLogResultInt(block, kind, tag, header, unit, value);
}

void RuntimeCallHandler::SendAsyncLogResultByte(const std::string& block, unsigned int kind,
                                                const std::string& tag, const std::string& header,
                                                const std::string& unit, std::uint8_t value)
{
    SendSyncLogResultByte(block, kind, tag, header, unit, value);
}

// The replies to the block function being served: BlockLink hands them to the
// caller of Execute before they reach the handler.
void RuntimeCallHandler::SendReplyMsg(const std::string&, ReplyToken, const std::string&,
                                      RecordView)
{
}

void RuntimeCallHandler::SendReplyMsgData(const std::string&, ReplyToken, const std::string&,
                                          RecordView)
{
}

void RuntimeCallHandler::SendReplyMsgString(const std::string&, ReplyToken, const std::string&,
                                            const std::string&)
{
}

// ---- every other row: not served ----

#define VARNOCK_HANDLER_DEFAULT_Own(name, fields, answer)
#define VARNOCK_HANDLER_DEFAULT_Serve(name, fields, answer)                                        \
    VARNOCK_HANDLER_DEFAULT_Throw(name, fields, answer)
#define VARNOCK_HANDLER_DEFAULT_Throw(name, fields, answer)                                        \
    VARNOCK_SERVED_RESULT(answer) RuntimeCallHandler::name VARNOCK_SERVED_TYPES(fields)            \
    {                                                                                              \
        throw CallNotServed(#name);                                                                \
    }
#define VARNOCK_HANDLER_DEFAULT(id, name, service, fields, answer, fallback)                       \
    VARNOCK_HANDLER_DEFAULT_##fallback(name, fields, answer)
VARNOCK_SERVED_CALLS(VARNOCK_HANDLER_DEFAULT)
#undef VARNOCK_HANDLER_DEFAULT
#undef VARNOCK_HANDLER_DEFAULT_Throw
#undef VARNOCK_HANDLER_DEFAULT_Serve
#undef VARNOCK_HANDLER_DEFAULT_Own

} // namespace Tollmark::Varnock::Runtime::Link
