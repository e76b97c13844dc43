# varnock_add_block_library(<NAME>
#     DOCUMENT <NAME>.bdf.xml
#     [PICTURE <file>] [MANUAL <file>]
#     [RESOURCES <TYPE> <ID> <file> ...]
#     [LINK_LIBRARIES <library>...]
#     [TEST_BLOCK]
#     SOURCES <source>...)
#
# Builds the block library <NAME>.so from its definition document and its
# sources, the same way inside this tree and in a project of its own that
# found the installed framework with find_package(Varnock):
#   - <name>_definition (static): the definition class that bdfgen generates
#     from DOCUMENT (#include "<NAME>Definition.h"); with TEST_BLOCK also the
#     test block "test/<NAME>TestBlock.h". A document that bdfgen refuses
#     fails the build with its FILE:LINE message.
#   - <name>_resources (object library): DOCUMENT ("BDF" 101), PICTURE
#     ("IMG" 102), MANUAL ("PDF" 103) and every further RESOURCES triple,
#     compiled in as bytes, with the exported GetBlockResource
#     (common/definition/BlockResource.h).
#   - <name>_block (static): SOURCES on the definition class (kept whole, so
#     every member of the class is exported), LINK_LIBRARIES and the framework;
#     tests link it without loading the library.
#   - <NAME> (shared): <NAME>.so, no "lib" prefix, the file name as SONAME,
#     the framework's C entry points (SOURCES define NewBlockInstance and
#     ProvidedBlockFunctions, common/definition/BlockEntryPoints.h), hidden
#     visibility but for what the framework marks VARNOCK_EXPORT, undefined
#     symbols refused (not under SANITIZE, whose runtime the program brings).
# <name> is <NAME> in lower case.
include_guard(GLOBAL)

function(_varnock_embed_resource out_source namespace symbol file)
  cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  set(script ${_VARNOCK_CMAKE_HELPERS}/VarnockEmbedFile.cmake)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DSYMBOL=${symbol} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "Embedding ${file}"
    VERBATIM)
  set(${out_source} ${output} PARENT_SCOPE)
endfunction()

set(_VARNOCK_CMAKE_HELPERS ${CMAKE_CURRENT_LIST_DIR})

function(varnock_add_block_library name)
  cmake_parse_arguments(PARSE_ARGV 1 BLOCK "TEST_BLOCK" "DOCUMENT;PICTURE;MANUAL"
                        "RESOURCES;LINK_LIBRARIES;SOURCES")
  set(context "varnock_add_block_library(${name})")
  if(BLOCK_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${context}: unknown arguments: ${BLOCK_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${context}: the block name must be a C++ identifier")
  endif()
  if(NOT BLOCK_DOCUMENT)
    message(FATAL_ERROR "${context}: DOCUMENT <file.bdf.xml> is required")
  endif()
  if(NOT BLOCK_SOURCES)
    message(FATAL_ERROR "${context}: SOURCES is required (at least the source that defines "
                        "NewBlockInstance and ProvidedBlockFunctions)")
  endif()
  cmake_path(ABSOLUTE_PATH BLOCK_DOCUMENT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE document)
  if(NOT EXISTS ${document})
    message(FATAL_ERROR "${context}: no definition document ${document}")
  endif()
  # The generated class is named after the document's block id, and the
  # runtime knows a block by its library's file name: both must be NAME.
  file(READ ${document} text)
  if(text MATCHES "<Block[ \t\r\n]([^>]*[ \t\r\n])?id=\"([^\"]*)\"" AND NOT CMAKE_MATCH_2 STREQUAL name)
    message(FATAL_ERROR "${context}: ${document} defines the block '${CMAKE_MATCH_2}'; "
                        "the library must have that name")
  endif()
  string(TOLOWER ${name} base)
  set(hidden_symbols POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                     VISIBILITY_INLINES_HIDDEN ON)

  # The definition class.
  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(generated ${generated_dir}/${name}Definition.h ${generated_dir}/${name}Definition.cpp)
  set(test_block)
  if(BLOCK_TEST_BLOCK)
    list(APPEND generated ${generated_dir}/test/${name}TestBlock.h)
    set(test_block --test-block ${generated_dir}/test/${name}TestBlock.h)
  endif()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND Varnock::bdfgen ${document} --out-dir ${generated_dir} ${test_block}
    DEPENDS ${document} Varnock::bdfgen
    COMMENT "Generating ${name}Definition from ${BLOCK_DOCUMENT}"
    VERBATIM)
  add_library(${base}_definition STATIC ${generated})
  set_target_properties(${base}_definition PROPERTIES ${hidden_symbols})
  target_include_directories(${base}_definition PUBLIC ${generated_dir})
  target_link_libraries(${base}_definition PUBLIC Varnock::DefinitionCore Varnock::Common)

  # The resources and their lookup.
  set(namespace TM_${name}::Embedded)
  set(resources BDF 101 DefinitionDocument ${document})
  if(BLOCK_PICTURE)
    list(APPEND resources IMG 102 Picture ${BLOCK_PICTURE})
  endif()
  if(BLOCK_MANUAL)
    list(APPEND resources PDF 103 Manual ${BLOCK_MANUAL})
  endif()
  set(further ${BLOCK_RESOURCES})
  while(further)
    list(LENGTH further left)
    if(left LESS 3)
      message(FATAL_ERROR "${context}: RESOURCES takes triples <TYPE> <ID> <file>")
    endif()
    list(POP_FRONT further type id file)
    if(NOT type MATCHES "^[A-Za-z0-9]+$" OR NOT id MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${context}: resource type '${type}' id '${id}': the type is letters "
                          "and digits, the id a whole number")
    endif()
    list(APPEND resources ${type} ${id} Resource${type}${id} ${file})
  endwhile()
  set(embedded)
  set(declarations)
  set(entries)
  while(resources)
    list(POP_FRONT resources type id symbol file)
    _varnock_embed_resource(source ${namespace} ${symbol} ${file})
    list(APPEND embedded ${source})
    string(APPEND declarations "extern const unsigned char ${symbol}[];\n"
                               "extern const std::size_t ${symbol}Size;\n")
    string(APPEND entries "    {\"${type}\", ${id}, ${symbol}, &${symbol}Size},\n")
  endwhile()
  set(lookup ${CMAKE_CURRENT_BINARY_DIR}/embedded/${name}Resources.cpp)
  file(CONFIGURE OUTPUT ${lookup} @ONLY CONTENT [[
// Made by varnock_add_block_library for @name@; do not edit.
#include "common/definition/BlockResource.h"

namespace @namespace@
{
@declarations@
namespace
{
const Tollmark::Varnock::Common::BlockResource kResources[] = {
@entries@};
} // namespace
} // namespace @namespace@

extern "C" int GetBlockResource(const char* type, int id, const void** data, std::size_t* size)
{
    using @namespace@::kResources;
    return Tollmark::Varnock::Common::FindBlockResource(kResources, type, id, data, size);
}
]])
  add_library(${base}_resources OBJECT ${lookup} ${embedded})
  set_target_properties(${base}_resources PROPERTIES ${hidden_symbols})
  target_link_libraries(${base}_resources PUBLIC Varnock::Headers)

  # The block's own code.
  add_library(${base}_block STATIC ${BLOCK_SOURCES})
  set_target_properties(${base}_block PROPERTIES ${hidden_symbols})
  target_link_libraries(${base}_block PUBLIC ${BLOCK_LINK_LIBRARIES}
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,${base}_definition>" Varnock::Devices Varnock::Common)

  # The block library.
  add_library(${name} SHARED $<TARGET_OBJECTS:${base}_resources>)
  set_target_properties(${name} PROPERTIES ${hidden_symbols} PREFIX "" OUTPUT_NAME ${name}
                                           SUFFIX ${CMAKE_SHARED_LIBRARY_SUFFIX})
  target_link_libraries(${name} PRIVATE Varnock::BlockEntryPoints ${base}_block Varnock::Devices
                                        Varnock::Common)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE -Wl,-soname,${name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    if(NOT SANITIZE)
      target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
endfunction()
