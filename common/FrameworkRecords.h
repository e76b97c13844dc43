#pragma once

// The reply records of the two operations every block answers, CheckBlock
// and Catch.

#include "common/MessageRecord.h"

namespace Tollmark::Varnock::Common::Internal
{

// Records of the framework operations every block answers (CheckBlock, Catch).
#pragma pack(push, 1)
struct ReplyCheckBlockType
{
    bool CheckResult; // true: the check passed
    char CheckMessage[LONGNAMELENGTH];
};

struct ReplyCatchType
{
    unsigned char unused; // a record without fields still has one payload byte
};
#pragma pack(pop)

static_assert(sizeof(ReplyCheckBlockType) == 256);
static_assert(offsetof(ReplyCheckBlockType, CheckMessage) == 1);
static_assert(sizeof(ReplyCatchType) == 1);

} // namespace Tollmark::Varnock::Common::Internal
