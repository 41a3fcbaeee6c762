# In the sanitizer build, the programs that run SDL (the emulator and the window tests)
# keep the libraries SDL loads mapped (see KeepLibrariesMapped.cpp), so that leak reports
# name them.
if(ZX81_SANITIZE)
  foreach(program zx81 window_tests)
    if(TARGET ${program})
      target_sources(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeepLibrariesMapped.cpp)
    endif()
  endforeach()
endif()
