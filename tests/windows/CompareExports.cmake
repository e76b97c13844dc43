# Fails unless the DLL WINDOWS_LIBRARY exports the same plain (C) names as the shared
# object LINUX_LIBRARY: the names every host and block looks up. C++ names are
# mangled differently by the two systems and are not compared.
include(${CMAKE_CURRENT_LIST_DIR}/ExportNames.cmake)
if(NOT EXISTS "${LINUX_LIBRARY}")
  message(FATAL_ERROR "no Linux build of ${LINUX_LIBRARY} to compare with (set VARNOCK_LINUX_BUILD)")
endif()
varnock_export_names(${WINDOWS_LIBRARY} "${OBJDUMP}" windowsNames)
varnock_export_names(${LINUX_LIBRARY} "" linuxNames)
list(FILTER windowsNames EXCLUDE REGEX "^_Z")
list(FILTER linuxNames EXCLUDE REGEX "^_Z")
if(NOT windowsNames STREQUAL linuxNames)
  message(FATAL_ERROR "plain exports differ\nWindows: ${windowsNames}\nLinux:   ${linuxNames}")
endif()
message(STATUS "plain exports: ${windowsNames}")
