# Core conformance: Z80 fixtures assembled with pasmo, the cpm-run tool the tests drive,
# and the reference Z80 (libz80ex) that the differential and exerciser tests compare with.
if(NOT TARGET core_tests)
  return()
endif()
find_program(ZX81_PASMO pasmo REQUIRED)
find_library(ZX81_Z80EX z80ex REQUIRED)

set(ZX81_CORE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/core-fixtures)
file(GLOB ZX81_CORE_FIXTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.asm)
# A fixture may include the others' sources (exerciser-full.asm includes exerciser.asm).
file(GLOB ZX81_CORE_FIXTURE_INCLUDES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.asm
     ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.inc)
set(ZX81_CORE_FIXTURES)
foreach(source ${ZX81_CORE_FIXTURE_SOURCES})
  get_filename_component(name ${source} NAME_WE)
  set(output ${ZX81_CORE_FIXTURE_DIR}/${name}.com)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZX81_CORE_FIXTURE_DIR}
    COMMAND ${ZX81_PASMO} ${source} ${output}
    WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/fixtures
    DEPENDS ${source} ${ZX81_CORE_FIXTURE_INCLUDES}
    COMMENT "Assembling ${name}.asm"
    VERBATIM)
  list(APPEND ZX81_CORE_FIXTURES ${output})
endforeach()
add_custom_target(core_fixtures ALL DEPENDS ${ZX81_CORE_FIXTURES})

add_dependencies(core_tests core_fixtures cpm-run)
target_link_libraries(core_tests PRIVATE ${ZX81_Z80EX})
target_compile_definitions(core_tests PRIVATE ZX81_CORE_FIXTURE_DIR="${ZX81_CORE_FIXTURE_DIR}")
