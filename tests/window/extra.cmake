# The window's key tests run the shell's keyboard programs.
if(TARGET window_tests AND TARGET shell_fixtures)
  add_dependencies(window_tests shell_fixtures)
  target_compile_definitions(window_tests PRIVATE ZX81_SHELL_FIXTURE_DIR="${CMAKE_BINARY_DIR}/shell-fixtures")
endif()
