# The browser build (emcmake, see scripts/web.sh): the libraries come from ZX81_WEB_DEPS,
# built for wasm; the test programs run under node with the real file system.
set(ZX81_WEB_DEPS "" CACHE PATH "Prefix holding SDL2, zlib, libpng, libspectrum, libsndfile built for wasm")
if(ZX81_WEB_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZX81_WEB_DEPS})
  list(APPEND CMAKE_PREFIX_PATH ${ZX81_WEB_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} "${ZX81_WEB_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "${ZX81_WEB_DEPS}/lib/pkgconfig")
endif()
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)
# The generated loader runs under this node only without its own fetch.
set(CMAKE_CROSSCOMPILING_EMULATOR "node;--no-experimental-fetch" CACHE STRING "" FORCE)

# Test programs read the ROM, the fixtures and their temporary files where the native
# ones do.
function(zx81_web_test_options)
  foreach(area machine shell host debugger tape sound)
    if(TARGET ${area}_tests)
      target_link_options(${area}_tests PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1
        --pre-js ${CMAKE_SOURCE_DIR}/tests/web/node-env.js)
    endif()
  endforeach()
endfunction()

# CLI11 is header-only: the native package's headers serve, alone, beside the sysroot.
find_path(ZX81_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/header-only)
file(CREATE_LINK ${ZX81_CLI11_INCLUDE}/CLI ${CMAKE_BINARY_DIR}/header-only/CLI SYMBOLIC)
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/header-only)
