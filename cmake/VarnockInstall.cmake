# Install rules and the CMake package for block authors.
#
# <prefix>/lib/<multiarch>/varnock/   the programs, CommunicationChannel.so and
#                                     the block libraries, where they find each
#                                     other from their own location; the
#                                     framework's static libraries and objects
# <prefix>/bin/                       links to varnock-run, analyzer-sim, bdfgen
# <prefix>/include/varnock/           the framework's headers (common/...)
# <prefix>/lib/<multiarch>/cmake/Varnock/  find_package(Varnock)
# <prefix>/share/doc/varnock/         the guides and the demo procedure
# <prefix>/share/man/man1/            the programs' manual pages (their --help)
#
# Components: Runtime (the varnock package) and Development (varnock-dev).

set(VARNOCK_INSTALL_PRIVATE_DIR ${CMAKE_INSTALL_LIBDIR}/varnock)
set(VARNOCK_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varnock)
set(VARNOCK_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/varnock)
set(VARNOCK_INSTALL_DEV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/varnock-dev)

# The framework under the names a block project sees (Varnock::...), here as
# aliases and in the package as imported targets.
set(framework_targets
  varnock_headers Headers
  varnock_system_error SystemError
  varnock_platform Platform
  varnock_prefault Prefault
  varnock_link_codec LinkCodec
  varnock_common Common
  varnock_devices Devices
  varnock_definition_core DefinitionCore
  varnock_block_entry_points BlockEntryPoints)
set(exported)
while(framework_targets)
  list(POP_FRONT framework_targets target name)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  add_library(Varnock::${name} ALIAS ${target})
  list(APPEND exported ${target})
endwhile()
add_executable(Varnock::bdfgen ALIAS bdfgen)

install(TARGETS ${exported} EXPORT VarnockTargets
  ARCHIVE DESTINATION ${VARNOCK_INSTALL_PRIVATE_DIR} COMPONENT Development
  OBJECTS DESTINATION ${VARNOCK_INSTALL_PRIVATE_DIR}/objects COMPONENT Development
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnock COMPONENT Development)
install(TARGETS bdfgen EXPORT VarnockTargets
  RUNTIME DESTINATION ${VARNOCK_INSTALL_PRIVATE_DIR} COMPONENT Development)
install(TARGETS varnock-run VarnockBlockSurrogate analyzer-sim CommunicationChannel
                B_DeviceTMAnalyzer
  RUNTIME DESTINATION ${VARNOCK_INSTALL_PRIVATE_DIR} COMPONENT Runtime
  LIBRARY DESTINATION ${VARNOCK_INSTALL_PRIVATE_DIR} COMPONENT Runtime)

# bin/ links, relative so that the whole tree can move.
cmake_path(RELATIVE_PATH VARNOCK_INSTALL_PRIVATE_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE private_from_bin)
foreach(program_and_component varnock-run:Runtime analyzer-sim:Runtime bdfgen:Development)
  string(REPLACE ":" ";" program_and_component ${program_and_component})
  list(GET program_and_component 0 program)
  list(GET program_and_component 1 component)
  set(link ${CMAKE_CURRENT_BINARY_DIR}/install-links/${program})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install-links)
  file(CREATE_LINK ${private_from_bin}/${program} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endforeach()

# Manual pages of the three, made from each program's --help after it is
# built (not where the program cannot run at build time: cross builds, and
# sanitizer builds, whose leak check would judge the help).
if(NOT CMAKE_CROSSCOMPILING AND NOT SANITIZE)
  set(manual_pages)
  foreach(page
      "varnock-run:Runtime:runs test procedures against block instances and analyzer-sim"
      "analyzer-sim:Runtime:simulated RF signal analyzer for test procedures"
      "bdfgen:Development:generates a block's definition class from its document")
    string(REPLACE ":" ";" page "${page}")
    list(GET page 0 program)
    list(GET page 1 component)
    list(GET page 2 summary)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
              "-DSUMMARY=${summary}" -DVERSION=${PROJECT_VERSION} -DOUTPUT=${output}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/VarnockManualPage.cmake
      DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/VarnockManualPage.cmake
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND manual_pages ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
  add_custom_target(varnock_manual_pages ALL DEPENDS ${manual_pages})
endif()

# The package.
include(CMakePackageConfigHelpers)
install(EXPORT VarnockTargets NAMESPACE Varnock:: DESTINATION ${VARNOCK_INSTALL_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(cmake/VarnockConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VarnockConfig.cmake
  INSTALL_DESTINATION ${VARNOCK_INSTALL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VarnockConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VarnockConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/VarnockConfigVersion.cmake
              cmake/VarnockBlockLibrary.cmake cmake/VarnockEmbedFile.cmake
        DESTINATION ${VARNOCK_INSTALL_CMAKE_DIR} COMPONENT Development)

# Documentation; each package's copyright and changelog (Debian policy 12.5, 12.7).
install(FILES README.md DESTINATION ${VARNOCK_INSTALL_DOC_DIR} COMPONENT Runtime)
install(DIRECTORY docs/ DESTINATION ${VARNOCK_INSTALL_DOC_DIR}/docs COMPONENT Runtime
        FILES_MATCHING PATTERN "*.md")
install(FILES examples/demo.yaml examples/cable_a.csv examples/coupler.s2p
        DESTINATION ${VARNOCK_INSTALL_DOC_DIR}/examples COMPONENT Runtime)
install(DIRECTORY examples/block-template DESTINATION ${VARNOCK_INSTALL_DEV_DOC_DIR}/examples
        COMPONENT Development)
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
# gzip -n: no name or time stamp, so that the same changelog gives the same bytes.
execute_process(COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${changelog} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog)
foreach(doc_dir_and_component ${VARNOCK_INSTALL_DOC_DIR}:Runtime
                              ${VARNOCK_INSTALL_DEV_DOC_DIR}:Development)
  string(REPLACE ":" ";" doc_dir_and_component ${doc_dir_and_component})
  list(GET doc_dir_and_component 0 doc_dir)
  list(GET doc_dir_and_component 1 component)
  install(FILES packaging/copyright ${changelog} DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()
