# Native build of the platform-free code: unit tests with AddressSanitizer
# and UndefinedBehaviorSanitizer, and libFuzzer targets when the compiler
# is clang.
set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_compile_options(${sanitizers} -g -O1)
add_link_options(${sanitizers})

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/thirdparty/googletest EXCLUDE_FROM_ALL)

set(VELMORA_FUZZERS OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(VELMORA_FUZZERS ON)
endif()

# Each subsystem folder builds its platform-free library in both builds
# and its Windows adapters only in the Windows one.
add_subdirectory(services)
add_subdirectory(payload)
add_subdirectory(tests/native)
add_subdirectory(tests/tools)
