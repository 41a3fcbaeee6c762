# tape-bench: instant LOAD of a 16 KB program from TZX and WAV against its program file, and
# the host cost of an emulated second of real-time loading against a FAST BASIC loop.
add_executable(tape-bench ${CMAKE_CURRENT_LIST_DIR}/tape-bench.cpp)
target_link_libraries(tape-bench PRIVATE zx81_shell)
target_compile_definitions(tape-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}")
