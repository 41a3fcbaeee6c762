# The control channels driven from outside, as a client program drives them: Python 3's
# standard library only.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME ControlChannels
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/control_channel_test.py
                   --zx81 $<TARGET_FILE:zx81> --rom ${ZX81_SHARED_DIR}/roms/Zx81.Rom)
  set_tests_properties(ControlChannels PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()

# The data reads found for read watchpoints are checked against libz80ex's own.
find_library(ZX81_Z80EX z80ex REQUIRED)
target_link_libraries(control_tests PRIVATE ${ZX81_Z80EX})
