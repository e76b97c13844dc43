#pragma once

// A block's instrument access: VISA by connection id and on its standard
// connection.

#include "common/Export.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// Instrument access of a block. The Visa... operations take an explicit
// connection id (BlockBase); their VisaStd... twins work on the block's one
// standard connection (the generated definition class).
class VARNOCK_EXPORT IVisaApi
{
public:
    virtual ~IVisaApi() = default;

    virtual int VisaOpen(std::string resource, int* connId) = 0;
    virtual int VisaStdOpen(std::string resource) = 0;
    virtual int VisaClose(int conn) = 0;
    virtual int VisaStdClose() = 0;
    virtual int VisaGetStatus(int conn, int emulationValue) = 0;
    virtual int VisaStdGetStatus(int emulationValue) = 0;
    virtual void VisaResetStatus(int conn) = 0;
    virtual int VisaWrite(int conn, const std::string& command) = 0;
    virtual int VisaStdWrite(const std::string& command) = 0;
    virtual int VisaWriteBinary(int conn, const char* data, int length) = 0;
    virtual int VisaStdWriteBinary(const char* data, int length) = 0;
    virtual int VisaRead(int conn, std::string& reply, int mode,
                         const std::string& emulationReply) = 0;
    virtual int VisaStdRead(std::string& reply, int mode, const std::string& emulationReply) = 0;
    virtual int VisaReadBinary(int conn, int* length, char*& data, char* emulationData,
                               int emulationLength) = 0;
    virtual int VisaStdReadBinary(int* length, char*& data, char* emulationData,
                                  int emulationLength) = 0;
    virtual int VisaQuery(int conn, const std::string& command, std::string& reply, int mode,
                          const std::string& emulationReply) = 0;
    virtual int VisaStdQuery(const std::string& command, std::string& reply, int mode,
                             const std::string& emulationReply) = 0;
    virtual int VisaWriteAndWaitTillDone(int conn, const std::string& command, int timeoutMs,
                                         bool flag) = 0;
    virtual int VisaStdWriteAndWaitTillDone(const std::string& command, int timeoutMs,
                                            bool flag) = 0;
    virtual bool VisaCheckOption(int conn, const std::string& option, bool emulationValue) = 0;
    virtual bool VisaStdCheckOption(const std::string& option, bool emulationValue) = 0;
    virtual void VisaGetSavedErrors(int conn, std::string& errors, int mode,
                                    const std::string& emulationErrors) = 0;
    virtual void VisaStdGetSavedErrors(std::string& errors, int mode,
                                       const std::string& emulationErrors) = 0;
    virtual int VisaSaveErrorQueue(int conn) = 0;
    virtual int VisaStdSaveErrorQueue() = 0;
    virtual void VisaGetResource(int conn, std::string& resource,
                                 const std::string& emulationResource) = 0;
    virtual void VisaStdGetResource(std::string& resource,
                                    const std::string& emulationResource) = 0;
    virtual int VisaSetAttr(int conn, unsigned long attribute, unsigned long long value) = 0;
    virtual int VisaStdSetAttr(unsigned long attribute, unsigned long long value) = 0;
    virtual int VisaGetAttr(int conn, unsigned long attribute, unsigned long long* value,
                            unsigned long long emulationValue) = 0;
    virtual int VisaStdGetAttr(unsigned long attribute, unsigned long long* value,
                               unsigned long long emulationValue) = 0;
    virtual int VisaGetSession(int conn) = 0;
};

} // namespace Tollmark::Varnock::Common
