# core-bench: this core against the reference Z80 (libz80ex) on one CPU-bound workload
# written in Z80 assembly, in the same run. Prints the emulated MHz of both and the ratio.
find_program(ZX81_PASMO pasmo REQUIRED)
find_library(ZX81_Z80EX z80ex REQUIRED)

set(ZX81_BENCH_WORKLOAD ${CMAKE_BINARY_DIR}/bench-workload.com)
add_custom_command(
  OUTPUT ${ZX81_BENCH_WORKLOAD}
  COMMAND ${ZX81_PASMO} ${CMAKE_CURRENT_LIST_DIR}/workload.asm ${ZX81_BENCH_WORKLOAD}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/workload.asm
  COMMENT "Assembling the benchmark workload"
  VERBATIM)
add_custom_target(core_bench_workload DEPENDS ${ZX81_BENCH_WORKLOAD})

add_executable(core-bench ${CMAKE_CURRENT_LIST_DIR}/core-bench.cpp)
add_dependencies(core-bench core_bench_workload)
target_link_libraries(core-bench PRIVATE zx81_core ${ZX81_Z80EX})
target_include_directories(core-bench PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(core-bench PRIVATE ZX81_BENCH_WORKLOAD="${ZX81_BENCH_WORKLOAD}")
