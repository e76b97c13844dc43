#pragma once

#include "common/Export.h"

#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Common
{

// The runtime's device-parameter store: named values per VISA connection id,
// each with a dirty flag, plus one global force flag.
class VARNOCK_EXPORT IDeviceParam
{
public:
    virtual ~IDeviceParam() = default;

    virtual bool GetForceCommand() = 0;
    virtual void SetForceCommand(bool force) = 0;
    virtual void SetDirtyAllParameters(int conn) = 0;
    virtual void SetDeviceParamDouble(int conn, const char* name, double value) = 0;
    virtual void SetDeviceParamBool(int conn, const char* name, bool value) = 0;
    virtual void SetDeviceParamCharPtr(int conn, const char* name, std::size_t lengthWithNul,
                                       std::string value) = 0;
    virtual void SetDeviceParamInt(int conn, const char* name, int value) = 0;
    virtual void SetDeviceParamChar(int conn, const char* name, char value) = 0;
    virtual void SetDeviceParamByte(int conn, const char* name, unsigned char value) = 0;
    virtual double GetDeviceParamDouble(int conn, const char* name) = 0;
    virtual double GetDeviceParamDouble(int conn, const char* name, bool& flag) = 0;
    virtual bool GetDeviceParamBool(int conn, const char* name) = 0;
    virtual bool GetDeviceParamBool(int conn, const char* name, bool& flag) = 0;
    virtual void GetDeviceParamCharPtr(int conn, const char* name, char* buffer) = 0;
    virtual void GetDeviceParamCharPtr(int conn, const char* name, bool& flag, char* buffer) = 0;
    virtual int GetDeviceParamInt(int conn, const char* name) = 0;
    virtual int GetDeviceParamInt(int conn, const char* name, bool& flag) = 0;
    virtual char GetDeviceParamChar(int conn, const char* name) = 0;
    virtual char GetDeviceParamChar(int conn, const char* name, bool& flag) = 0;
    virtual unsigned char GetDeviceParamByte(int conn, const char* name) = 0;
    virtual unsigned char GetDeviceParamByte(int conn, const char* name, bool& flag) = 0;
    virtual bool GetDeviceParamDirtyFlag(int conn, const char* name) = 0;
    virtual void SetDeviceParamDirtyFlag(int conn, const char* name, bool dirty) = 0;
};

} // namespace Tollmark::Varnock::Common
