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
