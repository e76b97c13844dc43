#pragma once

#include "common/Export.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// The runtime's VISA sessions as a runtime wrapper offers them. Texts come
// back as new NUL-terminated buffers that the caller releases with delete[].
class VARNOCK_EXPORT IVisaInternal
{
public:
    virtual ~IVisaInternal() = default;

    virtual int VisaOpenConn(const char* resource, int* connId, int timeoutMs) = 0;
    virtual int VisaCloseConn(int conn) = 0;
    virtual int VisaQueryConn(int conn, const char* command, char** reply, int mode) = 0;
    virtual char* VisaReadConnBinary(int conn, int* length, int* status) = 0;
    virtual int VisaReadConn(int conn, char** reply, int mode) = 0;
    virtual int VisaWriteConn(int conn, const char* data, int length) = 0;
    virtual int VisaWriteAndWaitTillDone(int conn, const char* command, int timeoutMs,
                                         bool flag) = 0;
    virtual int VisaGetStatus(int conn) = 0;
    virtual void VisaResetStatus(int conn) = 0;
    virtual bool VisaCheckOption(int conn, const char* option) = 0;
    virtual void VisaGetSavedErrors(int conn, char** text, int mode) = 0;
    virtual int VisaSaveErrorQueue(int conn) = 0;
    virtual void VisaGetResource(int conn, char** text) = 0;
    virtual int VisaConnSetAttr(int conn, unsigned long attribute, unsigned long long value) = 0;
    virtual int VisaConnGetAttr(int conn, unsigned long attribute, unsigned long long* value) = 0;
    virtual int VisaGetSession(int conn) = 0;
    virtual void VisaReadUntilBufferEmpty(int conn, std::string& text) = 0;
};

} // namespace Tollmark::Varnock::Common
