# The pointer types of the public header (PFN_ and the entry point's name)
# checked against the declarations they stand for, for every entry point of
# zirconv.symbols: a type that is missing or differs fails the build. Each
# entry point's address is assigned to its type, in one source compiled as
# C99 and as C++17, as a host includes the header (without
# ZIRCONV_BUILDING). C warns of a function pointer of another prototype
# (an error here, with -Werror), but takes an enum for its integer type and
# an empty parameter list for any (hence -Wstrict-prototypes); C++ converts
# no function pointer to another type, so there only the very same type is
# accepted.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/zirconv.symbols)
file(STRINGS ${PROJECT_SOURCE_DIR}/zirconv.symbols header_entry_points REGEX "^[A-Za-z_]")
set(header_checks "")
foreach(name ${header_entry_points})
  string(APPEND header_checks "    {\n        PFN_${name} pointer = &${name};\n        (void)pointer;\n    }\n")
endforeach()
set(header_generated ${CMAKE_CURRENT_BINARY_DIR}/header)
foreach(extension c cpp)
  file(CONFIGURE OUTPUT ${header_generated}/entry_point_types.${extension} @ONLY CONTENT
"/* Generated from zirconv.symbols by tests/header/tests.cmake. */
#include <zirconv.h>

void zirconvEntryPointTypes(void);
void zirconvEntryPointTypes(void) {
${header_checks}}
")
endforeach()

add_library(header_entry_point_types OBJECT
  ${header_generated}/entry_point_types.c ${header_generated}/entry_point_types.cpp)
target_include_directories(header_entry_point_types PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(header_entry_point_types PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(header_entry_point_types PRIVATE -Wall -Wextra -pedantic -Werror
  $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes>)
