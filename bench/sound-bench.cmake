# sound-bench: the emulator's speed with the ZonX board taking samples against no sound.
find_program(ZX81_BENCH_PASMO pasmo REQUIRED)
set(ZX81_CHIP50HZ ${CMAKE_BINARY_DIR}/bench-fixtures/chip50hz.bin)
add_custom_command(
  OUTPUT ${ZX81_CHIP50HZ}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bench-fixtures
  COMMAND ${ZX81_BENCH_PASMO} ${CMAKE_CURRENT_LIST_DIR}/chip50hz.asm ${ZX81_CHIP50HZ}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/chip50hz.asm
  COMMENT "Assembling chip50hz.asm"
  VERBATIM)
add_custom_target(sound_bench_fixtures ALL DEPENDS ${ZX81_CHIP50HZ})
add_executable(sound-bench ${CMAKE_CURRENT_LIST_DIR}/sound-bench.cpp)
add_dependencies(sound-bench sound_bench_fixtures)
target_link_libraries(sound-bench PRIVATE zx81_shell)
target_compile_definitions(sound-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}"
                                               ZX81_CHIP50HZ="${ZX81_CHIP50HZ}")
