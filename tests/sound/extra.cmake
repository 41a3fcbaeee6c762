# The sound tests' ZX81 programs, assembled with pasmo.
zx81_assemble_fixtures(sound NAMES zonxscale qsscale synctone zonxnoise INCLUDES scale.inc)
pkg_check_modules(ZX81_SOUND_TEST_SNDFILE REQUIRED IMPORTED_TARGET sndfile)
target_link_libraries(sound_tests PRIVATE PkgConfig::ZX81_SOUND_TEST_SNDFILE)

# The window's sound through SDL's disk driver once more, with no other test beside it: only
# there does an underrun count.
add_test(NAME SoundWindowAlone
  COMMAND sound_tests --gtest_filter=SoundProcess.TheWindowPlaysTenPacedSecondsThroughTheDiskDriverWithoutUnderruns)
set_tests_properties(SoundWindowAlone PROPERTIES RUN_SERIAL TRUE TIMEOUT 120
  ENVIRONMENT "ZX81_SOUND_WINDOW_ALONE=1")
