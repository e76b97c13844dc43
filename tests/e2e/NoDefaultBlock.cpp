// A block library that carries nothing but a definition document: one
// function whose number parameter has no default. The runtime reads the
// document to check a procedure; this library is never run.
#include "common/Export.h"

#include <cstddef>
#include <cstring>

namespace
{

const char kDocument[] = R"(<Block id="B_E2ENoDefault">
  <ProvidedFunctions>
    <Function id="Measure">
      <Parameter id="Label" type="char[SHORTNAMELENGTH]" value="m"/>
      <Parameter id="Frequency" type="double" unit="MHz"/>
    </Function>
  </ProvidedFunctions>
</Block>)";

} // namespace

extern "C" VARNOCK_EXPORT int GetBlockResource(const char* type, int id, const void** data,
                                               std::size_t* size)
{
    if (!type || !data || !size || std::strcmp(type, "BDF") != 0 || id != 101)
        return -1;
    *data = kDocument;
    *size = sizeof kDocument - 1;
    return 0;
}
