# A program's own tape loader, assembled with pasmo, for the real-time loading tests.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_TAPE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/tape-fixtures)
set(ZX81_FAST_LOADER ${ZX81_TAPE_FIXTURE_DIR}/fastloader.bin)
add_custom_command(
  OUTPUT ${ZX81_FAST_LOADER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_TAPE_FIXTURE_DIR}
  COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/fixtures/fastloader.asm ${ZX81_FAST_LOADER}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/fastloader.asm
  COMMENT "Assembling fastloader.asm"
  VERBATIM)
add_custom_target(tape_fixtures ALL DEPENDS ${ZX81_FAST_LOADER})
add_dependencies(tape_tests tape_fixtures)
target_compile_definitions(tape_tests PRIVATE ZX81_FAST_LOADER="${ZX81_FAST_LOADER}")

# libspectrum is not built with the sanitizers, so its reads of what the TZX tests hand it
# are checked under valgrind instead (not in the sanitizer build, where valgrind cannot run).
if(NOT ZX81_SANITIZE AND NOT EMSCRIPTEN)
  find_program(ZX81_VALGRIND valgrind REQUIRED)
  add_test(NAME TzxReadingUnderValgrind
    COMMAND ${ZX81_VALGRIND} -q --error-exitcode=3
            --suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/valgrind.supp
            $<TARGET_FILE:tape_tests>
            --gtest_filter=*HostileTzx*:*TablesLongerThanTheBlock*:*Tzx*:*tzx*)
  set_tests_properties(TzxReadingUnderValgrind PROPERTIES TIMEOUT 600)
endif()

# The recorder and sound-format tests make their files with libsndfile (8-bit, stereo, float,
# GSM 6.10, Ogg, FLAC, many channels).
pkg_check_modules(ZX81_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(tape_tests PRIVATE PkgConfig::ZX81_TEST_SNDFILE)
