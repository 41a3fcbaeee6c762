# The process tests run the emulator itself: build it first.
if(TARGET shell_tests AND TARGET zx81)
  add_dependencies(shell_tests zx81)
endif()

# Programs that read the keyboard their own way (the window tests use them too).
zx81_assemble_fixtures(shell NAMES
  keypoll     # counts how long a key of the Q-T half-row reads down, display off
  keyscan     # the same through the ROM's key scan, called in its own loop
  outinloop   # waits for a key switching the NMI generator on and off around each read
  INCLUDES keycount.inc)  # the counting loop of keypoll and keyscan
