# Helpers shared by every module's CMakeLists.txt.
#
#   kelvara_module(<target> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#     A static library whose include root is the repository root.
#   kelvara_tests(<module label> SOURCES ... DEPS ...)
#     One GoogleTest executable for the module, registered with CTest and labelled.

set(KELVARA_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(KELVARA_ROOT "${KELVARA_ROOT}" ABSOLUTE)

function(kelvara_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
  if(KELVARA_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(kelvara_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${KELVARA_ROOT}")
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  kelvara_apply_warnings(${target})
endfunction()

function(kelvara_tests label)
  if(NOT KELVARA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TARGET" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TARGET)
    string(REPLACE "/" "_" _name "${label}")
    string(TOLOWER "${_name}" _name)
    set(ARG_TARGET "${_name}_tests")
  endif()
  add_executable(${ARG_TARGET} ${ARG_SOURCES})
  target_include_directories(${ARG_TARGET} PRIVATE "${KELVARA_ROOT}")
  target_link_libraries(${ARG_TARGET} PRIVATE ${ARG_DEPS} kelvara_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  kelvara_apply_warnings(${ARG_TARGET})
  gtest_discover_tests(${ARG_TARGET}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
  # Test discovery cannot pass a list-valued LABELS property through, so the labels are set by a
  # second include file that runs after the discovered tests are defined.
  set(_labels_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_labels.cmake")
  file(WRITE "${_labels_file}"
    "foreach(_t IN LISTS ${ARG_TARGET}_TESTS)\n"
    "  set_tests_properties(\"\${_t}\" PROPERTIES LABELS \"${label};${ARG_LABELS}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels_file}")
endfunction()

# A module whose sources are every .cpp in its folder (and sub-folders other than tests/),
# so several people can add files without touching the CMakeLists.
function(kelvara_glob_module target)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER _sources EXCLUDE REGEX "/tests/")
  list(FILTER _sources EXCLUDE REGEX "/benchmarks/")
  if(NOT _sources)
    message(STATUS "${target}: no sources yet, skipped")
    return()
  endif()
  # Dependencies that are not configured (a partial KELVARA_MODULES build) are left out.
  set(_public "")
  foreach(_dep IN LISTS ARG_PUBLIC_DEPS)
    if(TARGET ${_dep} OR _dep MATCHES "::")
      list(APPEND _public ${_dep})
    endif()
  endforeach()
  set(_private "")
  foreach(_dep IN LISTS ARG_PRIVATE_DEPS)
    if(TARGET ${_dep} OR _dep MATCHES "::")
      list(APPEND _private ${_dep})
    endif()
  endforeach()
  kelvara_module(${target} SOURCES ${_sources} PUBLIC_DEPS ${_public} PRIVATE_DEPS ${_private})
endfunction()

# The module's test executable built from every tests/*.cpp.
function(kelvara_glob_tests label)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  list(GET ARG_DEPS 0 _main_dep)
  if(_tests AND TARGET ${_main_dep})
    kelvara_tests(${label} SOURCES ${_tests} DEPS ${ARG_DEPS} LABELS ${ARG_LABELS})
  endif()
endfunction()
