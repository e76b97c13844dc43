#pragma once
// The reply of the block function being executed. A block replies to a call
// with SendReplyMsg, SendReplyMsgData or SendReplyMsgString carrying the call's
// reply token; the link keeps that reply here for the caller of Execute instead
// of handing it to the runtime's handler.

#include "common/link/RuntimeCallCodec.h"
#include "runtime/link/RuntimeCallHandler.h"

#include <mutex>
#include <optional>
#include <string>

namespace Tollmark::Varnock::Runtime::Link
{

struct ExecuteResult
{
    bool ok = false; // false: the block function failed, error says why
    std::string error;
    ReplyToken token = 0;
    bool replied = false;             // a reply for this call arrived
    std::optional<RecordBytes> reply; // its record (none for a reply without record)
    std::string replyText;            // the text of a SendReplyMsgString reply
};

class ReplyCapture
{
public:
    // A block function call begins: its token (0 when no reply is wanted), no reply yet.
    ReplyToken Begin(bool wantReply);
    // Keeps the reply of a reply request that carries the pending token.
    void Capture(const Tollmark::Varnock::Common::Link::DecodedRequest& request);
    // The call has ended: what it replied; no token is pending any more.
    ExecuteResult Take();

private:
    std::mutex mutex_;
    ReplyToken nextToken_ = 1;
    ReplyToken pendingToken_ = 0;
    ExecuteResult captured_;
};

} // namespace Tollmark::Varnock::Runtime::Link
