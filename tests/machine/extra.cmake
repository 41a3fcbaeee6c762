# A program of the tests' own that logs what the Kempston port reads, assembled with pasmo.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_MACHINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/machine-fixtures)
set(ZX81_KEMPSTON_LOG ${ZX81_MACHINE_FIXTURE_DIR}/kempstonlog.bin)
add_custom_command(
  OUTPUT ${ZX81_KEMPSTON_LOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_MACHINE_FIXTURE_DIR}
  COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/fixtures/kempstonlog.asm ${ZX81_KEMPSTON_LOG}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/kempstonlog.asm
  COMMENT "Assembling kempstonlog.asm"
  VERBATIM)
add_custom_target(machine_fixtures ALL DEPENDS ${ZX81_KEMPSTON_LOG})
add_dependencies(machine_tests machine_fixtures)
target_compile_definitions(machine_tests PRIVATE ZX81_KEMPSTON_LOG="${ZX81_KEMPSTON_LOG}")
