#pragma once

// A block instance as the exported entry points call it.

#include "common/Export.h"

#include "common/FrameworkRecords.h"
#include "common/MessageRecord.h"

#include <string>

namespace Tollmark::Varnock::Common::Internal
{

// A block instance as the exported entry points see it.
class VARNOCK_EXPORT IVarnockCallback
{
public:
    virtual ~IVarnockCallback() = default;

    virtual void ReceiveMessageUserCallback(std::string blockName, std::string spareText,
                                            std::string functionId, std::string resultTag,
                                            void*& parameter, void*& replyHandle,
                                            std::string replyRoute) = 0;
    virtual MessagePtr<ReplyCheckBlockType> CheckBlock(std::string blockName) = 0;
    virtual MessagePtr<ReplyCatchType> Catch(std::string blockName) = 0;
};

} // namespace Tollmark::Varnock::Common::Internal
