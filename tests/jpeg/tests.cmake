# Allocation failures inside libjpeg, made by a replacement malloc. A
# sanitizer brings an allocator of its own that the replacement cannot sit
# beside, so this program exists only in builds without sanitizers. The
# replacement reaches the real allocator through glibc's __libc_malloc, so
# the program is not built for Windows either.
if(NOT ZIRCONV_SANITIZE AND NOT WIN32 AND TARGET jpeg_tests)
  file(GLOB jpeg_allocation_failure_sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/allocation_failure/*.cpp)
  add_executable(jpeg_allocation_failure_tests ${jpeg_allocation_failure_sources}
    ${CMAKE_CURRENT_LIST_DIR}/jpeg_test_support.cpp)
  target_include_directories(jpeg_allocation_failure_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(jpeg_allocation_failure_tests PRIVATE zirconv_test_support GTest::gtest_main)
  zirconv_warnings(jpeg_allocation_failure_tests)
  gtest_discover_tests(jpeg_allocation_failure_tests
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS jpeg
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endif()
