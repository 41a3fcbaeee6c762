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
