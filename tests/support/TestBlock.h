#pragma once

// A concrete block for framework tests: BlockBase with the standard-connection
// (VisaStd...) twins filled in plainly — each calls its explicit-id operation
// on visaStdConnId, with no "not opened" check and no parameter reset.

#include "common/BlockBase.h"
#include "common/BlockInstanceDllInfo.h"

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
    int VisaStdClose() override;
    int VisaStdGetStatus(int emulationValue) override;
    int VisaStdWrite(const std::string& command) override;
    int VisaStdWriteBinary(const char* data, int length) override;
    int VisaStdRead(std::string& reply, int mode, const std::string& emulationReply) override;
    int VisaStdReadBinary(int* length, char*& data, char* emulationData,
                          int emulationLength) override;
    int VisaStdQuery(const std::string& command, std::string& reply, int mode,
                     const std::string& emulationReply) override;
    int VisaStdWriteAndWaitTillDone(const std::string& command, int timeoutMs, bool flag) override;
    bool VisaStdCheckOption(const std::string& option, bool emulationValue) override;
    void VisaStdGetSavedErrors(std::string& errors, int mode,
                               const std::string& emulationErrors) override;
    int VisaStdSaveErrorQueue() override;
    void VisaStdGetResource(std::string& resource, const std::string& emulationResource) override;
    int VisaStdSetAttr(unsigned long attribute, unsigned long long value) override;
    int VisaStdGetAttr(unsigned long attribute, unsigned long long* value,
                       unsigned long long emulationValue) override;
};

} // namespace Tollmark::Varnock::Testing
