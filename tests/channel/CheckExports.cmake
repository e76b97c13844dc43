# Fails unless LIBRARY exports exactly the channel functions: the six
# every caller looks up, WriteDataParts and WaitForMessage. A DLL's export
# table is read with OBJDUMP (given for Windows), a shared object's with nm.
include(${CMAKE_CURRENT_LIST_DIR}/../windows/ExportNames.cmake)
varnock_export_names(${LIBRARY} "${OBJDUMP}" names)
set(expected CloseChannel FreeChannelMemory GetChannelOption InitChannel ReadData WaitForMessage WriteData WriteDataParts)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
