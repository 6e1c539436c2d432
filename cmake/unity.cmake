# Unity (jumbo) builds: the sources of a target are compiled in batches, each batch one
# translation unit, so that the Qt headers are parsed once per batch instead of once per file.
# On by default; -DQORVEL_UNITY=OFF compiles every file on its own (a check that each file
# includes what it uses, which the target qorvel_alone_check also makes in a unity build). Every program source joins a batch, so file-local names must not
# repeat across a folder; a test file that cannot share a unit with others (a file-local helper
# that another test file also defines) is listed in cmake/unity_exclude.txt and compiled alone.
option(QORVEL_UNITY "Compile the sources in batches (unity build)" ON)
set(QORVEL_UNITY_BATCH 16 CACHE STRING "Files per unity batch")

set(QORVEL_UNITY_EXCLUDE_FILE ${CMAKE_SOURCE_DIR}/cmake/unity_exclude.txt)
file(STRINGS ${QORVEL_UNITY_EXCLUDE_FILE} QORVEL_UNITY_EXCLUDE REGEX "^[^#]")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QORVEL_UNITY_EXCLUDE_FILE})

function(qorvel_unity target)
  # The sources of these targets are also compiled alone by qorvel_alone_check
  # (cmake/alone_check.cmake).
  set_property(GLOBAL APPEND PROPERTY QORVEL_UNITY_TARGETS ${target})
  if(NOT QORVEL_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QORVEL_UNITY_BATCH})
  # In a batch every file is an included one, so GCC warns about each test fixture of an
  # anonymous namespace (a warning meant for headers).
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  get_target_property(srcs ${target} SOURCES)
  foreach(f ${QORVEL_UNITY_EXCLUDE})
    set(path ${CMAKE_SOURCE_DIR}/${f})
    if(path IN_LIST srcs)
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
