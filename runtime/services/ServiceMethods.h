#pragma once
// The declarations of a service's calls, expanded from its rows of the call
// table (common/RuntimeCallSignatures.h): every row marked Serve becomes a
// method of the same name, parameters and result as RuntimeCallHandler's, so
// that RunServices forwards to it and a service's .cpp holds only the bodies.

#include "common/RuntimeCallSignatures.h"
#include "runtime/link/RuntimeCallHandler.h"

#define VARNOCK_SERVICE_METHOD_Serve(name, fields, answer)                                         \
    VARNOCK_SERVED_RESULT(answer) name VARNOCK_SERVED_TYPES(fields);
#define VARNOCK_SERVICE_METHOD_Throw(name, fields, answer)
#define VARNOCK_SERVICE_METHOD_Own(name, fields, answer)
#define VARNOCK_SERVICE_METHOD_Link(name, fields, answer)
// In a service class's public part: VARNOCK_<GROUP>_CALL_ROWS(VARNOCK_SERVICE_METHOD).
#define VARNOCK_SERVICE_METHOD(id, name, service, fields, answer, serve)                           \
    VARNOCK_SERVICE_METHOD_##serve(name, fields, answer)
