# The sound tests' ZX81 programs, assembled with pasmo.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_SOUND_FIXTURE_DIR ${CMAKE_BINARY_DIR}/sound-fixtures)
set(ZX81_SOUND_FIXTURES)
foreach(name zonxscale qsscale synctone)
  set(out ${ZX81_SOUND_FIXTURE_DIR}/${name}.bin)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_SOUND_FIXTURE_DIR}
    COMMAND ${ZX81_PASMO} ${name}.asm ${out}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/fixtures
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/${name}.asm ${CMAKE_CURRENT_LIST_DIR}/fixtures/scale.inc
    COMMENT "Assembling ${name}.asm"
    VERBATIM)
  list(APPEND ZX81_SOUND_FIXTURES ${out})
endforeach()
add_custom_target(sound_fixtures ALL DEPENDS ${ZX81_SOUND_FIXTURES})
add_dependencies(sound_tests sound_fixtures)
target_compile_definitions(sound_tests PRIVATE ZX81_SOUND_FIXTURE_DIR="${ZX81_SOUND_FIXTURE_DIR}")
pkg_check_modules(ZX81_SOUND_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(sound_tests PRIVATE PkgConfig::ZX81_SOUND_TEST_SNDFILE)

# The window's sound through SDL's disk driver once more, with no other test beside it: only
# there does an underrun count.
add_test(NAME SoundWindowAlone
  COMMAND sound_tests --gtest_filter=SoundProcess.TheWindowPlaysTenPacedSecondsThroughTheDiskDriverWithoutUnderruns)
set_tests_properties(SoundWindowAlone PROPERTIES RUN_SERIAL TRUE TIMEOUT 120
  ENVIRONMENT "ZX81_SOUND_WINDOW_ALONE=1")
