# printer-bench: the emulator with the ZX Printer fitted, idle and printing, against the
# bare machine in the same run.
add_executable(printer-bench ${CMAKE_CURRENT_LIST_DIR}/printer-bench.cpp)
target_link_libraries(printer-bench PRIVATE zx81_shell)
target_compile_definitions(printer-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}")
