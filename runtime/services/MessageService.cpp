// Messages to other blocks and the generator stand-in (MessageService.h).

#include "runtime/services/MessageService.h"

#include "common/link/RecordHeader.h"
#include "runtime/procedure/RecordBuilder.h"

#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

const char* const kGeneratorFunction = "GetSigGenSettings";

} // namespace

MessageService::MessageService(Console& console, const Procedure& procedure,
                               const BlockCatalogue& catalogue)
    : console_(console), catalogue_(catalogue)
{
    if (procedure.generator)
        generator_ = *procedure.generator;
}

void MessageService::SetGenerator(const GeneratorSettings& settings)
{
    std::lock_guard lock(mutex_);
    for (const auto& [id, value] : settings)
        generator_[id] = value;
}

Link::RecordBytes MessageService::GeneratorReply(Link::RecordView request)
{
    const auto* rule = catalogue_.RequiredFunction(kGeneratorFunction);
    if (!rule)
        throw std::runtime_error("the block declares no GetSigGenSettings function");
    namespace W = Common::Link;
    const bool headed = request.size() >= W::kRecordHeaderSize;
    const W::RecordContext asked =
        headed ? W::ReadRecordContext(request.data()) : W::RecordContext{};
    CallContext context;
    if (headed)
    {
        context.repetition = asked.word0;
        context.testStepId = asked.word1;
        context.loopNumber = asked.word3;
    }
    std::vector<std::pair<std::string, std::string>> values;
    {
        std::lock_guard lock(mutex_);
        values.assign(generator_.begin(), generator_.end());
    }
    auto reply = BuildRecord(rule->replies, values, context);
    if (headed)
    {
        // The reply carries the five context values of the call it answers.
        W::RecordContext answered = W::ReadRecordContext(reply.data());
        answered.word2 = asked.word2;
        answered.byte = asked.byte;
        W::WriteRecordHeader(reply.data(), answered, W::ReadRecordSize(reply.data()));
    }
    return reply;
}

std::optional<Link::RecordBytes> MessageService::SendSyncMsgData(const std::string& block,
                                                                 const std::string& port,
                                                                 const std::string& functionId,
                                                                 Link::RecordView record)
{
    if (port != catalogue_.OutPort() || functionId != kGeneratorFunction)
        throw std::runtime_error("no block of this run answers " + functionId + " on port " + port);
    console_.Message(Console::Level::Detail, block, "generator settings requested");
    return GeneratorReply(record);
}

void MessageService::SendAsyncMsgData(const std::string& block, const std::string& port,
                                      const std::string& functionId, Link::RecordView record)
{
    SendSyncMsgData(block, port, functionId, record); // checked and answered; the answer is dropped
}

void MessageService::SendAsyncReplyMsgData(const std::string& block, const std::string& port,
                                           const std::string& functionId, Link::RecordView record)
{
    auto reply = SendSyncMsgData(block, port, functionId, record);
    std::lock_guard lock(mutex_);
    pendingReplies_[{block, port}] = std::move(*reply);
}

std::optional<Link::RecordBytes> MessageService::WaitForAsyncReply(const std::string& block,
                                                                   const std::string& port)
{
    std::lock_guard lock(mutex_);
    const auto found = pendingReplies_.find({block, port});
    if (found == pendingReplies_.end())
        return std::nullopt;
    auto reply = std::move(found->second);
    pendingReplies_.erase(found);
    return reply;
}

std::optional<Link::RecordBytes> MessageService::WaitForAnyAsyncReply(const std::string& block)
{
    std::lock_guard lock(mutex_);
    for (auto it = pendingReplies_.begin(); it != pendingReplies_.end(); ++it)
        if (it->first.first == block)
        {
            auto reply = std::move(it->second);
            pendingReplies_.erase(it);
            return reply;
        }
    return std::nullopt;
}

} // namespace Tollmark::Varnock::Runtime
