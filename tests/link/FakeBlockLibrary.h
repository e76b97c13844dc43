#pragma once
// LinkFakeBlock.so: a block library with the exports that the channel
// wrapper looks up by name, each handed to behaviour installed by a test.

#include "common/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace LinkTest
{

struct FakeBlockCall
{
    std::string blockName;
    std::string spareText;
    std::string functionId;
    std::string resultTag;
    std::string replyRoute;
    std::vector<std::uint8_t> record; // header included, as the block sees it
    std::uint64_t token = 0;
    void** parameter = nullptr;
    void** replyHandle = nullptr;
};

class FakeBlockBehaviour
{
public:
    virtual ~FakeBlockBehaviour() = default;
    virtual void Execute(FakeBlockCall& call) = 0;
    virtual void Check(const char* blockName, char* result) = 0;
    virtual void Catch(const char* blockName) = 0;
    // Negative: no size known.
    virtual int ParameterRecordSize(const char* functionId) = 0;
};

} // namespace LinkTest

extern "C" VARNOCK_EXPORT void LinkFakeBlockInstall(LinkTest::FakeBlockBehaviour* behaviour);
