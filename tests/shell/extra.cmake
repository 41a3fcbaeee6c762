# The process tests run the emulator itself: build it first.
if(TARGET shell_tests AND TARGET zx81)
  add_dependencies(shell_tests zx81)
endif()
