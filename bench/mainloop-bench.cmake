# mainloop-bench: the main loop's cost per step against a bare runInstruction loop.
add_executable(mainloop-bench ${CMAKE_CURRENT_LIST_DIR}/mainloop-bench.cpp)
target_link_libraries(mainloop-bench PRIVATE zx81_shell)
