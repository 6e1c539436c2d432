# Every header of src/ compiles on its own: one translation unit per header that includes only
# that header, compiled without the precompiled header and outside the unity batches, so that a
# header that leans on what another file included before it fails the build. The units are
# written at configure time (rewritten only when their text changes, so ccache keeps them) and
# built with the tests where QORVEL_HEADER_CHECK is on (the sanitizer build, `SANITIZE=1
# ./build.sh test`; `-DQORVEL_HEADER_CHECK=ON` elsewhere); nothing links them.
function(qorvel_header_check)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  set(units)
  foreach(header ${headers})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${header})
    string(MAKE_C_IDENTIFIER ${rel} id)
    set(unit ${CMAKE_BINARY_DIR}/header_check/${id}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${rel}\"\n" @ONLY)
    list(APPEND units ${unit})
  endforeach()
  add_library(qorvel_header_check OBJECT ${units})
  # The include paths and definitions of the program's code, without its build steps.
  target_include_directories(qorvel_header_check PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qorvel_header_check PRIVATE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Xml Qt6::Svg Qt6::Network
    PkgConfig::ODBC PkgConfig::LIBZIP PkgConfig::PCRE2 OpenSSL::SSL)
  set_target_properties(qorvel_header_check PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD OFF)
  # Only the parse counts: no optimisation, no debug information.
  target_compile_options(qorvel_header_check PRIVATE -O0 -g0)
  qorvel_warnings(qorvel_header_check)
endfunction()
