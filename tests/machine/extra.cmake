# Programs of the tests' own in Z80 assembly (tests/machine/fixtures), assembled with
# pasmo; each binary's path reaches the tests as the compile definition beside it.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_MACHINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/machine-fixtures)
set(ZX81_MACHINE_FIXTURES
  kempstonlog ZX81_KEMPSTON_LOG          # logs what the Kempston port reads
  printer-stripes ZX81_PRINTER_STRIPES   # drives the ZX Printer's port itself
)
set(ZX81_MACHINE_FIXTURE_BINARIES)
while(ZX81_MACHINE_FIXTURES)
  list(POP_FRONT ZX81_MACHINE_FIXTURES fixture definition)
  set(binary ${ZX81_MACHINE_FIXTURE_DIR}/${fixture}.bin)
  add_custom_command(
    OUTPUT ${binary}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_MACHINE_FIXTURE_DIR}
    COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.asm ${binary}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.asm
    COMMENT "Assembling ${fixture}.asm"
    VERBATIM)
  list(APPEND ZX81_MACHINE_FIXTURE_BINARIES ${binary})
  target_compile_definitions(machine_tests PRIVATE ${definition}="${binary}")
endwhile()
add_custom_target(machine_fixtures ALL DEPENDS ${ZX81_MACHINE_FIXTURE_BINARIES})
add_dependencies(machine_tests machine_fixtures)
