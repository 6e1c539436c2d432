# Every header of src/ and tests/ compiles on its own (part of qorvel_alone_check,
# cmake/alone_check.cmake): one translation unit per header that includes only that header,
# compiled without the precompiled header and outside the unity batches, so that a header that
# leans on what another file included before it fails. The units are written at configure time
# (rewritten only when their text changes); `launcher` runs the compiler on them.
# The libraries the checks take their include paths and definitions from (imported ones only:
# they add no build step to wait for).
set(QORVEL_CHECK_LIBRARIES Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Xml Qt6::Svg Qt6::Network
    PkgConfig::ODBC PkgConfig::LIBZIP PkgConfig::PCRE2 OpenSSL::SSL)
if(TARGET GTest::gtest)
  list(APPEND QORVEL_CHECK_LIBRARIES GTest::gtest GTest::gmock)
endif()

function(qorvel_header_check launcher)
  file(GLOB_RECURSE src_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  set(test_headers)
  if(TARGET GTest::gtest)
    file(GLOB_RECURSE test_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.h)
  endif()
  set(units)
  foreach(header ${src_headers} ${test_headers})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${id}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${header}\"\n" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  add_library(qorvel_header_check OBJECT EXCLUDE_FROM_ALL ${units})
  # The include paths and definitions of the program's code and of the tests (the TDS test
  # server's among them), without their build steps.
  target_include_directories(qorvel_header_check PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
                             ${CMAKE_SOURCE_DIR}/tests/support/tds_server)
  target_link_libraries(qorvel_header_check PRIVATE ${QORVEL_CHECK_LIBRARIES})
  target_compile_definitions(qorvel_header_check PRIVATE
    QORVEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QORVEL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(qorvel_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF
                        CXX_COMPILER_LAUNCHER ${launcher})
  qorvel_warnings(qorvel_header_check)
endfunction()
