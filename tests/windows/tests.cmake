# Checks of the Windows build: the DLL's export table, its installed layout,
# and a host that loads zirconv.dll as an application does, derives its own
# ByteStream and sees the message box of a JPEG error.
if(NOT WIN32)
  return()
endif()

find_program(ZIRCONV_MINGW_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump)
add_test(NAME windows.exported_symbols
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh $<TARGET_FILE:zirconv>
          ${PROJECT_SOURCE_DIR}/zirconv.symbols ${ZIRCONV_MINGW_OBJDUMP})
set_tests_properties(windows.exported_symbols PROPERTIES LABELS windows)

# Built against the public header only: it links nothing of the library and
# loads the DLL from beside itself with LoadLibrary.
add_executable(windows_dll_host_tests ${CMAKE_CURRENT_LIST_DIR}/dll_host_test.cpp)
target_include_directories(windows_dll_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(windows_dll_host_tests PRIVATE GTest::gtest_main)
set_target_properties(windows_dll_host_tests PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
add_dependencies(windows_dll_host_tests zirconv)
zirconv_warnings(windows_dll_host_tests)
gtest_discover_tests(windows_dll_host_tests
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  PROPERTIES LABELS windows
  DISCOVERY_TIMEOUT 120)

# What cmake --install lays out for a host (bin/zirconv.dll, the import
# library and zirconv.def in lib/, the header), and a C host built from that
# prefix alone.
add_test(NAME windows.install_layout
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR}
          ${CMAKE_C_COMPILER} ${ZIRCONV_MINGW_OBJDUMP} "${CMAKE_BUILD_TYPE}"
          ${CMAKE_CURRENT_LIST_DIR}/installed_host.c ${ZIRCONV_WINE_PROGRAM})
set_tests_properties(windows.install_layout PROPERTIES LABELS windows TIMEOUT 300)
