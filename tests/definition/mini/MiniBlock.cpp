// A block on the small definition document: it adds, and its self-check
// reports what the last call left behind, so that a test that only has the
// library's exports can see what ran.
#include "B_MiniDefinition.h"

#include "common/definition/BlockEntryPoints.h"

#include <string>

namespace TM_B_Mini
{

class B_Mini : public B_MiniDefinition
{
public:
    using B_MiniDefinition::B_MiniDefinition;

    B_MINI_BLOCK_FUNCTION_OVERRIDES

    RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCheckBlockType>
    CheckBlock(std::string) override
    {
        return CreateReplyCheckBlockTypePtr(true, last_.c_str());
    }
    RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCatchType> Catch(std::string) override
    {
        return CreateReplyCatchTypePtr();
    }

private:
    int count_ = 0;
    std::string last_ = "nothing ran";
};

ReplyAddTypePtr B_Mini::Add(AddTypePtr& parameter)
{
    const double sum = parameter->GetA() + parameter->GetB();
    last_ = parameter->GetLabel() + "=" + std::to_string(sum);
    return CreateReplyAddTypePtr(sum, ++count_);
}

ReplyDescribeTypePtr B_Mini::Describe(DescribeTypePtr&)
{
    last_ = "described";
    return CreateReplyDescribeTypePtr("%s after %d additions", kBlockTypeName, count_);
}

} // namespace TM_B_Mini

namespace Tollmark::Varnock::Common
{

std::unique_ptr<Internal::IVarnockCallback> NewBlockInstance(const BlockInstanceDllInfo& info)
{
    return std::make_unique<TM_B_Mini::B_Mini>(info);
}

std::span<const FunctionInfo> ProvidedBlockFunctions()
{
    return TM_B_Mini::kProvidedFunctions;
}

} // namespace Tollmark::Varnock::Common
