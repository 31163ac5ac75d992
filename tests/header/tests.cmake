# The pointer types of the public header (PFN_ and the entry point's name)
# checked against the declarations they stand for, for every entry point of
# zirconv.symbols: a type that is missing or differs fails the build. C takes
# a pointer to a function of another prototype with a warning only, and calls
# an enum compatible with its integer type; C++ tells every difference. So
# the check is compiled twice: C99 (with -Wstrict-prototypes, as an empty
# parameter list in C would match anything) and C++17, as a host includes
# the header, without ZIRCONV_BUILDING.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/zirconv.symbols)
file(STRINGS ${PROJECT_SOURCE_DIR}/zirconv.symbols header_entry_points REGEX "^[A-Za-z_]")
set(header_c_checks "")
set(header_cxx_checks "")
foreach(name ${header_entry_points})
  string(APPEND header_c_checks "    {\n        PFN_${name} pointer = &${name};\n        (void)pointer;\n    }\n")
  string(APPEND header_cxx_checks
    "static_assert(std::is_same<PFN_${name}, decltype(&${name})>::value, \"PFN_${name}\");\n")
endforeach()
set(header_generated ${CMAKE_CURRENT_BINARY_DIR}/header)
file(CONFIGURE OUTPUT ${header_generated}/entry_point_types.c @ONLY CONTENT
"/* Generated from zirconv.symbols by tests/header/tests.cmake. */
#include <zirconv.h>

void zirconvEntryPointTypes(void);
void zirconvEntryPointTypes(void) {
${header_c_checks}}
")
file(CONFIGURE OUTPUT ${header_generated}/entry_point_types.cpp @ONLY CONTENT
"// Generated from zirconv.symbols by tests/header/tests.cmake.
#include <zirconv.h>

#include <type_traits>

${header_cxx_checks}")

add_library(header_entry_point_types OBJECT
  ${header_generated}/entry_point_types.c ${header_generated}/entry_point_types.cpp)
target_include_directories(header_entry_point_types PRIVATE ${PROJECT_SOURCE_DIR}/include)
set_target_properties(header_entry_point_types PROPERTIES
  C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(header_entry_point_types PRIVATE -Wall -Wextra -pedantic -Werror
  $<$<COMPILE_LANGUAGE:C>:-Wstrict-prototypes>)
