# Programs of the tests' own in Z80 assembly (tests/machine/fixtures), assembled with
# pasmo into ZX81_MACHINE_FIXTURE_DIR; a binary that a test names by a compile
# definition of its own has it beside it ("-": found through the directory).
find_program(ZX81_PASMO pasmo REQUIRED)
set(ZX81_MACHINE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/machine-fixtures)
set(ZX81_MACHINE_FIXTURES
  kempstonlog ZX81_KEMPSTON_LOG          # logs what the Kempston port reads
  printer-stripes ZX81_PRINTER_STRIPES   # drives the ZX Printer's port itself
  fillcheck -                            # fills and checks 0x2000-0x3FFF and 0x8000-0x9FFF
  charset -                              # a character set of its own at 0x2000
  chr128 -                               # 128 characters with the CHR$128 board
  chroma -                               # the Chroma 81's two colour modes
  wrx -                                  # a WRX hi-res picture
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
  if(NOT definition STREQUAL "-")
    target_compile_definitions(machine_tests PRIVATE ${definition}="${binary}")
  endif()
endwhile()
add_custom_target(machine_fixtures ALL DEPENDS ${ZX81_MACHINE_FIXTURE_BINARIES})
add_dependencies(machine_tests machine_fixtures)
target_compile_definitions(machine_tests PRIVATE ZX81_MACHINE_FIXTURE_DIR="${ZX81_MACHINE_FIXTURE_DIR}")
