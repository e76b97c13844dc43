// The instance record InstantiateBlock receives, filled from the options,
// and the block type name taken from the library's file name.
#include "host/InstanceRecord.h"

#include "common/platform/Platform.h"

#include <algorithm>
#include <cstring>

namespace Tollmark::Varnock::Host
{
namespace
{

void CopyText(char (&field)[Common::kBlockInstanceNameLength], const std::string& text)
{
    std::memcpy(field, text.data(), std::min(text.size(), kMaxRecordNameBytes));
}

} // namespace

std::string BlockTypeNameOf(const std::string& libraryPath)
{
    // '/', and on Windows '\\' too.
    const auto slash =
        libraryPath.find_last_of(std::string("/") + Common::Platform::PathSeparator());
    std::string fileName = slash == std::string::npos ? libraryPath : libraryPath.substr(slash + 1);
    const std::string suffix = Common::Platform::SharedLibrarySuffix();
    if (fileName.size() > suffix.size() && fileName.ends_with(suffix))
        fileName.resize(fileName.size() - suffix.size());
    return fileName;
}

Common::BlockInstanceDllInfo MakeInstanceRecord(const InstanceOptions& instance,
                                                const std::string& blockTypeName)
{
    Common::BlockInstanceDllInfo record;
    std::memset(&record, 0, sizeof record);
    CopyText(record.blockName, instance.name);
    CopyText(record.blockLabel, instance.label);
    CopyText(record.blockTypeName, blockTypeName);
    CopyText(record.blockChannelName, instance.blockChannel);
    CopyText(record.runtimeChannelName, instance.runtimeChannel);
    record.blockLogLevel = instance.logLevel;
    record.runtimeMode = instance.runtimeMode;
    record.emulationMode = instance.emulation ? 1 : 0;
    record.runtimeWrapper = nullptr;
    return record;
}

} // namespace Tollmark::Varnock::Host
