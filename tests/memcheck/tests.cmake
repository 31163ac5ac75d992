# The conformance and hostile-input cases once more under valgrind's memcheck,
# when valgrind is installed (not in sanitizer builds: the two do not mix,
# nor for Windows: valgrind does not run Windows programs).
find_program(VALGRIND_PROGRAM valgrind)
if(VALGRIND_PROGRAM AND NOT ZIRCONV_SANITIZE AND NOT WIN32 AND TARGET lossless_tests)
  add_test(NAME valgrind_lossless_conformance
    COMMAND ${VALGRIND_PROGRAM} -q --leak-check=full --errors-for-leak-kinds=definite,indirect
            --error-exitcode=1 $<TARGET_FILE:lossless_tests>
            --gtest_filter=LosslessConformance.*:LosslessHostileInput.*)
  set_tests_properties(valgrind_lossless_conformance PROPERTIES LABELS valgrind TIMEOUT 1200)
endif()
