find_package(Threads REQUIRED)

# norve_library(<name> <dir>... DEPS <libs>... [EXCLUDE <files>...])
# One static library from every .cpp in the given directories; an interface
# library while a layer has no sources yet.
function(norve_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
      list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${ex})
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# norve_embed_scripts(<target> <namespace> <dir>)
# Embeds every .js file of <dir> as a std::string_view constant named after
# the file (dashes become underscores), declared in <generated>/<dir>/embedded.hpp.
function(norve_embed_scripts target ns dir)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.js)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "${target} needs sources before scripts can be embedded")
  endif()
  norve_embed_generated_scripts(${target} ${ns} ${dir} ${scripts})
endfunction()

# norve_embed_generated_scripts(<target> <namespace> <name> <script>...)
# Embeds the given .js files (from the source tree, or written by another
# build step) like norve_embed_scripts; the header is
# <generated>/<name>/embedded.hpp.
function(norve_embed_generated_scripts target ns name)
  set(scripts ${ARGN})
  set(out_dir ${CMAKE_BINARY_DIR}/generated/${name})
  set(out_cpp ${out_dir}/embedded.cpp)
  set(out_hpp ${out_dir}/embedded.hpp)
  add_custom_command(
    OUTPUT ${out_cpp} ${out_hpp}
    COMMAND ${CMAKE_COMMAND} -DNS=${ns} -DOUT_CPP=${out_cpp} -DOUT_HPP=${out_hpp}
            "-DSCRIPTS=${scripts}" -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${scripts} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding scripts of ${name}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_cpp})
  target_include_directories(${target} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

# norve_page_api(<target> <namespace>)
# Assembles the modules of bridge/api into the three page API scripts (with
# node, at build time, into <build>/page-api/) and embeds them into <target>
# as <namespace>::core_api, opener_api and shell_api.
function(norve_page_api target ns)
  find_program(NODE_EXECUTABLE node REQUIRED)
  file(GLOB modules CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bridge/api/*.js)
  set(builder ${CMAKE_SOURCE_DIR}/bridge/api/build.mjs)
  set(out_dir ${CMAKE_BINARY_DIR}/page-api)
  set(scripts ${out_dir}/core-api.js ${out_dir}/opener-api.js ${out_dir}/shell-api.js)
  add_custom_command(
    OUTPUT ${scripts}
    COMMAND ${NODE_EXECUTABLE} ${builder} ${out_dir}
    # The builder leaves unchanged files alone; touch keeps the outputs newer
    # than the modules so the step does not rerun on every build.
    COMMAND ${CMAKE_COMMAND} -E touch ${scripts}
    DEPENDS ${modules} ${builder}
    COMMENT "Assembling the global page API"
    VERBATIM)
  norve_embed_generated_scripts(${target} ${ns} bridge/api ${scripts})
endfunction()
