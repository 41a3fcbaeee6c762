# The machine tests' Z80 programs: the Kempston port's log and the printer's stripes are
# also named by definitions of their own.
zx81_assemble_fixtures(machine NAMES
  kempstonlog       # logs what the Kempston port reads
  printer-stripes   # drives the ZX Printer's port itself
  fillcheck         # fills and checks 0x2000-0x3FFF and 0x8000-0x9FFF
  charset           # a character set of its own at 0x2000
  chr128            # 128 characters with the CHR$128 board
  chroma            # the Chroma 81's two colour modes
  wrx               # a WRX hi-res picture
  countdown-rom     # a ROM whose NMI counts down and whose display code is its own
  other-traps-rom)  # a ROM with other code where the ZX81 ROM gets trap opcodes
# The hints test runs the sound tests' programs too.
add_dependencies(machine_tests sound_fixtures)
target_compile_definitions(machine_tests PRIVATE
  ZX81_SOUND_FIXTURES="${CMAKE_BINARY_DIR}/sound-fixtures"
  ZX81_KEMPSTON_LOG="${CMAKE_BINARY_DIR}/machine-fixtures/kempstonlog.bin"
  ZX81_PRINTER_STRIPES="${CMAKE_BINARY_DIR}/machine-fixtures/printer-stripes.bin")
# A whole program file of our own, loaded as a user loads one: a pseudo hi-res picture.
set(ZX81_PSEUDO_HIRES ${CMAKE_BINARY_DIR}/machine-fixtures/pseudohires.p)
add_custom_command(
  OUTPUT ${ZX81_PSEUDO_HIRES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/machine-fixtures
  COMMAND ${ZX81_PASMO} pseudohires.asm ${ZX81_PSEUDO_HIRES}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/machine/fixtures
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/machine/fixtures/pseudohires.asm
  COMMENT "Assembling machine/fixtures/pseudohires.asm into a program file"
  VERBATIM)
add_custom_target(machine_program_fixtures ALL DEPENDS ${ZX81_PSEUDO_HIRES})
add_dependencies(machine_tests machine_program_fixtures)
target_compile_definitions(machine_tests PRIVATE ZX81_PSEUDO_HIRES="${ZX81_PSEUDO_HIRES}")
