// The reply of the block function being executed (ReplyCapture.h).

#include "runtime/link/ReplyCapture.h"

#include <cstring>

namespace Tollmark::Varnock::Runtime::Link
{

namespace W = Tollmark::Varnock::Common::Link;

ReplyToken ReplyCapture::Begin(bool wantReply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pendingToken_ = wantReply ? nextToken_++ : 0;
    captured_ = ExecuteResult{};
    return pendingToken_;
}

void ReplyCapture::Capture(const W::DecodedRequest& request)
{
    using W::CallId;
    const CallId id = request.row->id;
    if (id != CallId::SendReplyMsg && id != CallId::SendReplyMsgData &&
        id != CallId::SendReplyMsgString)
        return;
    ReplyToken token = 0;
    std::memcpy(&token, std::get<std::string_view>(request.fields[1]).data(), sizeof token);
    std::lock_guard<std::mutex> lock(mutex_);
    if (token == 0 || token != pendingToken_)
        return;
    captured_.replied = true;
    std::string_view payload = std::get<std::string_view>(request.fields[3]);
    if (id == CallId::SendReplyMsgString)
        captured_.replyText = std::string(payload);
    else if (!payload.empty())
        captured_.reply = RecordBytes(payload.begin(), payload.end());
}

ExecuteResult ReplyCapture::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ExecuteResult result = std::move(captured_);
    captured_ = ExecuteResult{};
    pendingToken_ = 0;
    return result;
}

} // namespace Tollmark::Varnock::Runtime::Link
