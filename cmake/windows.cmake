# The Windows build (MinGW-w64): zirconv.dll with its import library.
#
# libjpeg, libtiff and zlib are linked in statically, and so are the C++
# runtime and the thread library: the DLL then needs nothing but system DLLs,
# and its libjpeg and libtiff never meet another copy loaded by the host
# (whose process-wide TIFF handlers it would otherwise share).
add_link_options(-static)
include(GNUInstallDirs)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
# A static libtiff needs the libraries of its codecs after it on the link line.
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES JPEG::JPEG ZLIB::ZLIB)

# The module-definition file lists exactly the entry points of
# zirconv.symbols; with it, a function that lost its ZIRCONV_API would still
# be exported, and the export check compares the DLL against the same list.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/zirconv.symbols)
file(STRINGS ${PROJECT_SOURCE_DIR}/zirconv.symbols zirconv_symbols REGEX "^[A-Za-z_]")
list(JOIN zirconv_symbols "\n  " zirconv_exports)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/zirconv.def
  CONTENT "LIBRARY zirconv.dll\nEXPORTS\n  ${zirconv_exports}\n")

function(zirconv_windows_library target)
  target_sources(${target} PRIVATE ${PROJECT_BINARY_DIR}/zirconv.def)
  # zirconv.dll and zirconv.dll.a (found by -lzirconv), not libzirconv.dll.
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "")
  target_link_libraries(${target} PRIVATE user32)
  install(FILES ${PROJECT_BINARY_DIR}/zirconv.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT development)
  # Debug information (of libjpeg, libtiff and the C++ runtime too) makes up
  # most of the DLL: builds other than Debug ship it stripped, and keep the
  # debug information beside it in zirconv.dll.debug, which the stripped DLL
  # names in a debug link for debuggers that look for it.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}>
              $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all
              --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
      COMMENT "Stripping ${target}, its debug information into $<TARGET_FILE_NAME:${target}>.debug"
      VERBATIM)
  endif()
endfunction()

# MinGW's va_list carries a calling-convention attribute that GCC drops, with
# a warning, when the TIFF handler type is a template argument (std::atomic);
# the attribute means nothing there.
set_source_files_properties(${PROJECT_SOURCE_DIR}/tiff/tiff_messages.cpp
  PROPERTIES COMPILE_OPTIONS -Wno-ignored-attributes)
