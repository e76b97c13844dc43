# The libraries of the Windows cross build, from the prefix that
# scripts/build-windows-deps.sh fills (VARNOCK_WINDOWS_DEPS), as the targets
# the Linux build gets from find_package.
set(VARNOCK_WINDOWS_DEPS "" CACHE PATH "Prefix of scripts/build-windows-deps.sh")
if(NOT EXISTS "${VARNOCK_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "VARNOCK_WINDOWS_DEPS ('${VARNOCK_WINDOWS_DEPS}') is not a prefix built by "
                      "scripts/build-windows-deps.sh")
endif()
set(deps_include ${VARNOCK_WINDOWS_DEPS}/include)
set(deps_lib ${VARNOCK_WINDOWS_DEPS}/lib)

function(varnock_windows_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${deps_lib}/${file}
                                             INTERFACE_INCLUDE_DIRECTORIES ${deps_include})
endfunction()

# Boost is static and needs Windows.h's declarations (its own stand-ins
# clash with what the platform files include).
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${deps_include}
  INTERFACE_COMPILE_DEFINITIONS "BOOST_ALL_NO_LIB;BOOST_USE_WINDOWS_H;BOOST_FILESYSTEM_STATIC_LINK=1;BOOST_TIMER_STATIC_LINK=1;BOOST_SYSTEM_STATIC_LINK=1")
add_library(Boost::system ALIAS Boost::headers)
varnock_windows_library(Boost::filesystem libboost_filesystem.a)
varnock_windows_library(Boost::timer libboost_timer.a)
set_property(TARGET Boost::filesystem Boost::timer APPEND PROPERTY INTERFACE_LINK_LIBRARIES
  Boost::headers)

add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${deps_include})

if(BUILD_TESTING)
  include(GoogleTest)
  # Each suite is asked for its cases under Wine, whose start can take
  # seconds on a busy machine: more than the default 5 s of patience.
  function(gtest_discover_tests)
    _gtest_discover_tests(${ARGN} DISCOVERY_TIMEOUT 120)
  endfunction()
  varnock_windows_library(GTest::gtest libgtest.a)
  varnock_windows_library(GTest::gtest_main libgtest_main.a)
  varnock_windows_library(GTest::gmock libgmock.a)
  varnock_windows_library(GTest::gmock_main libgmock_main.a)
  set_property(TARGET GTest::gtest_main GTest::gmock APPEND PROPERTY INTERFACE_LINK_LIBRARIES
    GTest::gtest)
  set_property(TARGET GTest::gmock_main APPEND PROPERTY INTERFACE_LINK_LIBRARIES GTest::gmock)
endif()

# The generator runs on the build machine: a bdfgen built natively.
set(VARNOCK_NATIVE_BDFGEN "" CACHE FILEPATH "bdfgen built for the build machine")
if(NOT EXISTS "${VARNOCK_NATIVE_BDFGEN}")
  message(FATAL_ERROR "VARNOCK_NATIVE_BDFGEN ('${VARNOCK_NATIVE_BDFGEN}') is no bdfgen program")
endif()
