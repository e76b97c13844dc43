#include "tests/support/TestBlock.h"

#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Testing
{

namespace
{

void PutName(char (&field)[Common::BlockInstanceNameLength], const std::string& text)
{
    if (text.size() >= Common::BlockInstanceNameLength)
        throw std::invalid_argument("instance text longer than 63 bytes: " + text);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
}

} // namespace

Common::BlockInstanceDllInfo MakeInstanceInfo(const InstanceSettings& settings)
{
    Common::BlockInstanceDllInfo info;
    std::memset(&info, 0, sizeof info);
    PutName(info.blockName, settings.name);
    PutName(info.blockLabel, settings.label);
    PutName(info.blockTypeName, settings.typeName);
    PutName(info.blockChannelName, settings.blockChannel);
    PutName(info.runtimeChannelName, settings.runtimeChannel);
    info.blockLogLevel = settings.logLevel;
    info.runtimeMode = settings.runtimeMode;
    info.emulationMode = settings.emulation ? 1 : 0;
    Common::IRuntimeWrapper* wrapper = settings.wrapper;
    std::memcpy(reinterpret_cast<unsigned char*>(&info) +
                    offsetof(Common::BlockInstanceDllInfo, runtimeWrapper),
                &wrapper, sizeof wrapper);
    return info;
}

int TestBlock::VisaStdOpen(std::string resource)
{
    return VisaOpen(resource, &visaStdConnId);
}
int TestBlock::VisaStdClose()
{
    return VisaClose(visaStdConnId);
}
int TestBlock::VisaStdGetStatus(int emulationValue)
{
    return VisaGetStatus(visaStdConnId, emulationValue);
}
int TestBlock::VisaStdWrite(const std::string& command)
{
    return VisaWrite(visaStdConnId, command);
}
int TestBlock::VisaStdWriteBinary(const char* data, int length)
{
    return VisaWriteBinary(visaStdConnId, data, length);
}
int TestBlock::VisaStdRead(std::string& reply, int mode, const std::string& emulationReply)
{
    return VisaRead(visaStdConnId, reply, mode, emulationReply);
}
int TestBlock::VisaStdReadBinary(int* length, char*& data, char* emulationData, int emulationLength)
{
    return VisaReadBinary(visaStdConnId, length, data, emulationData, emulationLength);
}
int TestBlock::VisaStdQuery(const std::string& command, std::string& reply, int mode,
                            const std::string& emulationReply)
{
    return VisaQuery(visaStdConnId, command, reply, mode, emulationReply);
}
int TestBlock::VisaStdWriteAndWaitTillDone(const std::string& command, int timeoutMs, bool flag)
{
    return VisaWriteAndWaitTillDone(visaStdConnId, command, timeoutMs, flag);
}
bool TestBlock::VisaStdCheckOption(const std::string& option, bool emulationValue)
{
    return VisaCheckOption(visaStdConnId, option, emulationValue);
}
void TestBlock::VisaStdGetSavedErrors(std::string& errors, int mode,
                                      const std::string& emulationErrors)
{
    VisaGetSavedErrors(visaStdConnId, errors, mode, emulationErrors);
}
int TestBlock::VisaStdSaveErrorQueue()
{
    return VisaSaveErrorQueue(visaStdConnId);
}
void TestBlock::VisaStdGetResource(std::string& resource, const std::string& emulationResource)
{
    VisaGetResource(visaStdConnId, resource, emulationResource);
}
int TestBlock::VisaStdSetAttr(unsigned long attribute, unsigned long long value)
{
    return VisaSetAttr(visaStdConnId, attribute, value);
}
int TestBlock::VisaStdGetAttr(unsigned long attribute, unsigned long long* value,
                              unsigned long long emulationValue)
{
    return VisaGetAttr(visaStdConnId, attribute, value, emulationValue);
}

} // namespace Tollmark::Varnock::Testing
