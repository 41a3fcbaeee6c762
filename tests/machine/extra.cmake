# Z80 programs that the display and memory tests run on the ROM, assembled with pasmo.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_MACHINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/machine-fixtures)
set(ZX81_MACHINE_FIXTURE_BINS)
foreach(name fillcheck charset chr128 chroma wrx)
  set(bin ${ZX81_MACHINE_FIXTURE_DIR}/${name}.bin)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_MACHINE_FIXTURE_DIR}
    COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/fixtures/${name}.asm ${bin}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/${name}.asm
    COMMENT "Assembling ${name}.asm"
    VERBATIM)
  list(APPEND ZX81_MACHINE_FIXTURE_BINS ${bin})
endforeach()
add_custom_target(machine_fixtures ALL DEPENDS ${ZX81_MACHINE_FIXTURE_BINS})
add_dependencies(machine_tests machine_fixtures)
target_compile_definitions(machine_tests PRIVATE ZX81_MACHINE_FIXTURE_DIR="${ZX81_MACHINE_FIXTURE_DIR}")
