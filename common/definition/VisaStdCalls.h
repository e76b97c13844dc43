// The operations on a block's one standard VISA connection, one row each, so
// that the definition core and the test block declare and define the same
// list. A row is
//   X(result, name, parameters, twin, twinArguments, notOpenedResult, logName)
// where twin is the explicit-id operation of BlockBase that does the work,
// twinArguments its arguments with `conn` standing for the standard
// connection's id, notOpenedResult what the definition core answers when no
// connection is open (names of DefinitionCore.cpp) and logName the name its
// "not opened" line starts with. VisaStdOpen is not a row: it makes the
// connection, and each class opens in its own way.
#pragma once

#include <string>

#define VARNOCK_VISA_STD_CALLS(X)                                                                  \
    X(int, VisaStdClose, (), VisaClose, (conn), kNotOpened, "VisaStdClose")                        \
    X(int, VisaStdGetStatus, (int emulationValue), VisaGetStatus, (conn, emulationValue),          \
      kVisaInvalidSession, "VisaStdGetStatus")                                                     \
    X(int, VisaStdWrite, (const std::string& command), VisaWrite, (conn, command), kNotOpened,     \
      "VisaStdWrite")                                                                              \
    X(int, VisaStdWriteBinary, (const char* data, int length), VisaWriteBinary,                    \
      (conn, data, length), kNotOpened, "VisaStdWrite")                                            \
    X(int, VisaStdRead, (std::string & reply, int mode, const std::string& emulationReply),        \
      VisaRead, (conn, reply, mode, emulationReply), kNotOpened, "VisaStdRead")                    \
    X(int, VisaStdReadBinary,                                                                      \
      (int* length, char*& data, char* emulationData, int emulationLength), VisaReadBinary,        \
      (conn, length, data, emulationData, emulationLength), kNotOpened, "VisaStdReadBinary")       \
    X(int, VisaStdQuery,                                                                           \
      (const std::string& command, std::string& reply, int mode,                                   \
       const std::string& emulationReply),                                                         \
      VisaQuery, (conn, command, reply, mode, emulationReply), kNotOpened, "VisaStdQuery")         \
    X(int, VisaStdWriteAndWaitTillDone, (const std::string& command, int timeoutMs, bool flag),    \
      VisaWriteAndWaitTillDone, (conn, command, timeoutMs, flag), kNotOpened,                      \
      "VisaWriteAndWaitTillDone")                                                                  \
    X(bool, VisaStdCheckOption, (const std::string& option, bool emulationValue), VisaCheckOption, \
      (conn, option, emulationValue), false, "VisaStdCheckOption")                                 \
    X(void, VisaStdGetSavedErrors,                                                                 \
      (std::string & errors, int mode, const std::string& emulationErrors), VisaGetSavedErrors,    \
      (conn, errors, mode, emulationErrors), void(), "VisaStdGetSavedErrors")                      \
    X(int, VisaStdSaveErrorQueue, (), VisaSaveErrorQueue, (conn), kNotOpened,                      \
      "VisaSaveErrorQueue")                                                                        \
    X(void, VisaStdGetResource, (std::string & resource, const std::string& emulationResource),    \
      VisaGetResource, (conn, resource, emulationResource), void(), "VisaStdGetResource")          \
    X(int, VisaStdSetAttr, (unsigned long attribute, unsigned long long value), VisaSetAttr,       \
      (conn, attribute, value), kNotOpened, "VisaStdSetAttr")                                      \
    X(int, VisaStdGetAttr,                                                                         \
      (unsigned long attribute, unsigned long long* value, unsigned long long emulationValue),     \
      VisaGetAttr, (conn, attribute, value, emulationValue), kNotOpened, "VisaStdGetAttr")

// The declaration of a row in a class that overrides it.
#define VARNOCK_VISA_STD_OVERRIDE(result, name, parameters, ...) result name parameters override;
