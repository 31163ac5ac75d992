# Packaging checks: the exported symbol set, the installed package used by
# C and C++ consumers, and the example host's conversions. They build and
# run consumers with the host's compilers and load a shared object, so the
# Windows build has its own checks (tests/windows) instead.
if(WIN32)
  return()
endif()
set(ZIRCONV_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME packaging.exported_symbols
  COMMAND bash ${ZIRCONV_PACKAGING_DIR}/check_symbols.sh $<TARGET_FILE:zirconv>
          ${PROJECT_SOURCE_DIR}/zirconv.symbols ${PROJECT_SOURCE_DIR}/include/zirconv.h)
add_test(NAME packaging.install_and_consume
  COMMAND bash ${ZIRCONV_PACKAGING_DIR}/check_install.sh ${PROJECT_BINARY_DIR}
          ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} "${ZIRCONV_SANITIZE}")
set_tests_properties(packaging.exported_symbols packaging.install_and_consume
  PROPERTIES LABELS packaging)
set_tests_properties(packaging.install_and_consume PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# The example host run as a user runs it, its results checked against the
# library's own imports; only when it is built.
if(NOT ZIRCONV_BUILD_EXAMPLES)
  return()
endif()
file(GLOB host_test_sources CONFIGURE_DEPENDS ${ZIRCONV_PACKAGING_DIR}/host/*.cpp)
add_executable(packaging_host_tests ${host_test_sources}
  ${PROJECT_SOURCE_DIR}/examples/convert/input_format.cpp
  ${PROJECT_SOURCE_DIR}/examples/make-samples/pictures.cpp)
target_include_directories(packaging_host_tests PRIVATE
  ${PROJECT_SOURCE_DIR}/examples/convert ${PROJECT_SOURCE_DIR}/examples/make-samples)
target_link_libraries(packaging_host_tests PRIVATE zirconv_test_support GTest::gtest_main)
target_compile_definitions(packaging_host_tests PRIVATE
  ZIRCONV_CONVERT_PROGRAM="$<TARGET_FILE:zirconv-convert>"
  ZIRCONV_SHARED_LIBRARY="$<TARGET_FILE:zirconv>"
  ZIRCONV_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples/data")
add_dependencies(packaging_host_tests zirconv-convert zirconv)
zirconv_warnings(packaging_host_tests)
gtest_discover_tests(packaging_host_tests
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  PROPERTIES LABELS packaging
  DISCOVERY_TIMEOUT 60)
