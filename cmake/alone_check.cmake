# Every source and every header compiles on its own: the target qorvel_alone_check, which
# `ALONE_CHECK=1 ./build.sh test` builds after the program and the tests, so that a file that
# leans on what another file of its unity batch included fails the run with the file named.
#   - each source that the unity build compiles inside a batch (every target qorvel_unity was
#     given), alone, with its target's flags and precompiled header: as `-DQORVEL_UNITY=OFF`
#     compiles it (with that option the build itself is the check, and this part is left out);
#   - each header of src/ and tests/ alone, without the precompiled header (header_check.cmake),
#     so that a header that leans on the Qt or standard headers the precompiled one brings fails.
# Only the parse counts: the compiler runs with -fsyntax-only through cmake/syntax_only.sh (no
# code, an empty object as the stamp; ccache keeps nothing of it) and nothing links the units.
# The targets are left out of the default build; `cmake --build build --target
# qorvel_alone_check` builds them in any build folder.
include(${CMAKE_CURRENT_LIST_DIR}/header_check.cmake)

function(qorvel_alone_check)
  add_custom_target(qorvel_alone_check)
  set(launcher ${CMAKE_SOURCE_DIR}/cmake/syntax_only.sh)
  qorvel_header_check(${launcher})
  add_dependencies(qorvel_alone_check qorvel_header_check)
  if(NOT QORVEL_UNITY)
    return()
  endif()
  set(excluded)
  foreach(f ${QORVEL_UNITY_EXCLUDE})
    list(APPEND excluded ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set(seen)
  get_property(targets GLOBAL PROPERTY QORVEL_UNITY_TARGETS)
  foreach(target ${targets})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bin ${target} BINARY_DIR)
    get_target_property(srcs ${target} SOURCES)
    set(units)
    foreach(src ${srcs})
      if(NOT src MATCHES "\\.cpp$")
        continue()
      endif()
      get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
      # A file compiled alone by the build already (cmake/unity_exclude.txt) or checked for
      # another target is not compiled again.
      if(path IN_LIST excluded OR path IN_LIST seen)
        continue()
      endif()
      list(APPEND units ${path})
      list(APPEND seen ${path})
    endforeach()
    if(NOT units)
      continue()
    endif()
    set(check ${target}_alone)
    add_library(${check} OBJECT EXCLUDE_FROM_ALL ${units})
    # The target's include paths, definitions and options, with what its libraries bring, read
    # through generator expressions, so that the check waits for none of the target's build
    # steps (a folder that builds nothing else runs it: the clang folder of ./build.sh test). The
    # imported libraries are linked as the header check links them: their paths stay system ones.
    target_include_directories(${check} PRIVATE $<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>
                               ${bin}/${target}_autogen/include)
    target_compile_definitions(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>)
    target_compile_options(${check} PRIVATE $<TARGET_PROPERTY:${target},COMPILE_OPTIONS>)
    target_link_libraries(${check} PRIVATE ${QORVEL_CHECK_LIBRARIES})
    # Its own precompiled header of the headers the target's has (a target that reuses another's
    # reuses that one's check), built by the compiler in full (cmake/syntax_only.sh).
    get_target_property(pch_from ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(pch ${target} PRECOMPILE_HEADERS)
    if(pch_from AND TARGET ${pch_from}_alone)
      target_precompile_headers(${check} REUSE_FROM ${pch_from}_alone)
    elseif(pch)
      target_precompile_headers(${check} PRIVATE ${pch})
    endif()
    set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
                          CXX_COMPILER_LAUNCHER ${launcher})
    # A test that includes its own .moc reads it from its target's moc outputs: the check waits
    # for the target's moc step, which then waits for nothing of the target's libraries.
    foreach(unit ${units})
      file(STRINGS ${unit} own_moc REGEX "^#include \"[^\"]*\\.moc\"")
      if(own_moc)
        set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
        add_dependencies(${check} ${target}_autogen)
        break()
      endif()
    endforeach()
    add_dependencies(qorvel_alone_check ${check})
  endforeach()
endfunction()
