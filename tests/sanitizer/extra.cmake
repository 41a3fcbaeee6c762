# The sanitizer build's emulator keeps the libraries SDL loads mapped (see
# KeepLibrariesMapped.cpp), so that leak reports name them.
if(ZX81_SANITIZE AND TARGET zx81)
  target_sources(zx81 PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeepLibrariesMapped.cpp)
endif()
