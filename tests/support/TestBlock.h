#pragma once

// A concrete block for framework tests: BlockBase with the standard-connection
// (VisaStd...) twins filled in plainly — each calls its explicit-id operation
// on visaStdConnId, with no "not opened" check and no parameter reset.

#include "common/BlockBase.h"
#include "common/BlockInstanceDllInfo.h"
#include "common/definition/VisaStdCalls.h"

#include <string>

namespace Tollmark::Varnock::Testing
{

struct InstanceSettings
{
    std::string name = "TestBlock";
    std::string label = "TestLabel";
    std::string typeName = "B_TestBlock";
    std::string blockChannel = "";
    std::string runtimeChannel = "";
    unsigned int logLevel = 4;
    unsigned int runtimeMode = 0;
    bool emulation = false;
    Common::IRuntimeWrapper* wrapper = nullptr; // adopted by the block
};

// The 341-byte instance record; texts longer than 63 bytes throw std::invalid_argument.
Common::BlockInstanceDllInfo MakeInstanceInfo(const InstanceSettings& settings);

class TestBlock : public Common::BlockBase
{
public:
    explicit TestBlock(Common::BlockInstanceDllInfo info) : BlockBase(info) {}

    using BlockBase::visaStdConnId;

    int VisaStdOpen(std::string resource) override;
    VARNOCK_VISA_STD_CALLS(VARNOCK_VISA_STD_OVERRIDE)
};

} // namespace Tollmark::Varnock::Testing
