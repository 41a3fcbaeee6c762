# rom-bench: the whole emulator running the ZX81 ROM, in emulated seconds per host second.
add_executable(rom-bench ${CMAKE_CURRENT_LIST_DIR}/rom-bench.cpp)
target_link_libraries(rom-bench PRIVATE zx81_shell)
target_compile_definitions(rom-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}")
