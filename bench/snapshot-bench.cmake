# snapshot-bench: what the rewind ring costs in paced CPU time and memory, and what one
# snapshot costs to take and to restore.
add_executable(snapshot-bench ${CMAKE_CURRENT_LIST_DIR}/snapshot-bench.cpp)
target_link_libraries(snapshot-bench PRIVATE zx81_shell)
target_compile_definitions(snapshot-bench PRIVATE ZX81_SHARED_DIR="${ZX81_SHARED_DIR}")
