# timing-bench: emulated time against the real ZX81's (frames per emulated second, PAUSE, a
# stopwatch program) and the paced host's speed and pictures against the wall clock.
add_executable(timing-bench ${CMAKE_CURRENT_LIST_DIR}/timing-bench.cpp)
target_link_libraries(timing-bench PRIVATE zx81_shell)
target_compile_definitions(timing-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}")
