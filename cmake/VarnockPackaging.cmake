# Debian packages (cpack -G DEB in the build folder):
#   varnock      the runtime, the host, the channel library, the analyzer
#                block and analyzer-sim (component Runtime);
#   varnock-dev  the framework's headers and libraries, the CMake package and
#                bdfgen (component Development).
# The version is the project's, the one every program prints with --version.
set(CPACK_PACKAGE_NAME varnock)
set(CPACK_PACKAGE_VENDOR "Tollmark")
set(CPACK_PACKAGE_CONTACT "Tollmark Varnock team <varnock@tollmark.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tollmark.example/varnock")
# Dependencies from dpkg-shlibdeps; the programs' own CommunicationChannel.so
# lies in the private folder of the package (relative to the package's root,
# where dpkg-shlibdeps runs).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(REGEX REPLACE "^/" "" private_dir_in_package
       ${CPACK_PACKAGING_INSTALL_PREFIX}/${VARNOCK_INSTALL_PRIVATE_DIR})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${private_dir_in_package})

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME varnock)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "test procedures against an RF signal analyzer for power-amplifier tests
varnock-run runs YAML test procedures against block instances hosted by
VarnockBlockSurrogate and writes a results folder with a report. The
package carries the analyzer block B_DeviceTMAnalyzer (envelope tracking
and digital predistortion), the channel library and analyzer-sim, a
simulated analyzer for running procedures without an instrument.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME varnock-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "block framework for building Varnock block libraries
The framework's headers and static libraries, the generator bdfgen of
definition classes and the CMake package: find_package(Varnock) and
varnock_add_block_library build a block library of one's own; a template
block is among the examples.")
# What find_package(Varnock) looks for besides the framework itself.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "varnock (= ${PROJECT_VERSION}), cmake (>= 3.24), g++, libboost-timer-dev, libboost-system-dev")

include(CPack)
