# A program that drives the ZX Printer's port itself, assembled with pasmo.
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_MACHINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/machine-fixtures)
set(ZX81_PRINTER_STRIPES ${ZX81_MACHINE_FIXTURE_DIR}/printer-stripes.bin)
add_custom_command(
  OUTPUT ${ZX81_PRINTER_STRIPES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_MACHINE_FIXTURE_DIR}
  COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/fixtures/printer-stripes.asm ${ZX81_PRINTER_STRIPES}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/printer-stripes.asm
  COMMENT "Assembling printer-stripes.asm"
  VERBATIM)
add_custom_target(machine_fixtures ALL DEPENDS ${ZX81_PRINTER_STRIPES})
add_dependencies(machine_tests machine_fixtures)
target_compile_definitions(machine_tests PRIVATE ZX81_PRINTER_STRIPES="${ZX81_PRINTER_STRIPES}")
