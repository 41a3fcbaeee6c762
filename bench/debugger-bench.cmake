# debugger-bench: one debugger screen drawn over ordinary and over hostile memory.
add_executable(debugger-bench ${CMAKE_CURRENT_LIST_DIR}/debugger-bench.cpp)
target_link_libraries(debugger-bench PRIVATE zx81_debugger)
