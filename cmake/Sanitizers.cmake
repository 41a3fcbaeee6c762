# Instrumented builds, each in a build directory of its own:
#   ZX81_SANITIZE       AddressSanitizer and UndefinedBehaviorSanitizer over everything
#                       (scripts/sanitize.sh runs the whole test suite so built);
#   ZX81_BUILD_FUZZ     the same plus libFuzzer's coverage, and the targets in fuzz/
#                       (scripts/fuzz.sh; needs clang).
# Undefined behaviour stops the program, so that a test or a fuzz run fails on it.
option(ZX81_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ZX81_SANITIZE OR ZX81_BUILD_FUZZ)
  set(ZX81_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${ZX81_SANITIZER_FLAGS} -g)
  add_link_options(${ZX81_SANITIZER_FLAGS})
  # GCC's instrumented standard library headers give false warnings of this kind.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(ZX81_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
