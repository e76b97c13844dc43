// The instance record of a test block, and its standard-connection operations
// over their explicit-id twins.
#include "tests/support/TestBlock.h"

#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Testing
{

namespace
{

void PutName(char (&field)[Common::kBlockInstanceNameLength], const std::string& text)
{
    if (text.size() >= Common::kBlockInstanceNameLength)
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
#define VARNOCK_TEST_STD_BODY(result, name, parameters, twin, twinArguments, ...)                  \
    result TestBlock::name parameters                                                              \
    {                                                                                              \
        const int conn = visaStdConnId;                                                            \
        return twin twinArguments;                                                                 \
    }
VARNOCK_VISA_STD_CALLS(VARNOCK_TEST_STD_BODY)
#undef VARNOCK_TEST_STD_BODY

} // namespace Tollmark::Varnock::Testing
