#include "common/Exceptions.h"
#include "common/MessageRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace Tollmark::Varnock;

namespace
{

// In a child process with its address space capped, a record of the largest
// size cannot be allocated: the creator must say so and allocate nothing.
void AllocateUnderCap()
{
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = 512UL * 1024 * 1024;
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        std::exit(3);
    try
    {
        Common::CreateMessageRecord(static_cast<std::size_t>(Common::kMaxMessagePayloadSize), {});
    }
    catch (const Common::BlockException& error)
    {
        std::exit(std::strcmp(error.what(), "Could not allocate memory for the message.") == 0 ? 0
                                                                                               : 1);
    }
    std::exit(2);
}

TEST(RecordAllocation, FailedAllocationRaisesItsText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AllocateUnderCap(), testing::ExitedWithCode(0), "");
}

} // namespace
