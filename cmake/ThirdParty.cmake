# zlib comes from Debian's libz-mingw-w64-dev (static libz.a in the
# sysroot); minizip's reader and libpng are compiled here from Debian's
# source packages that scripts/setup downloads into the cache.
find_library(VELMORA_ZLIB_A NAMES libz.a REQUIRED)
find_path(VELMORA_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(zlib_static STATIC IMPORTED GLOBAL)
set_target_properties(zlib_static PROPERTIES
  IMPORTED_LOCATION ${VELMORA_ZLIB_A}
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_ZLIB_INCLUDE})

set(minizip_dir ${VELMORA_THIRDPARTY_DIR}/zlib/tree/contrib/minizip)
set(libpng_dir ${VELMORA_THIRDPARTY_DIR}/libpng1.6/tree)
foreach(required ${minizip_dir}/unzip.c ${libpng_dir}/png.c)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run scripts/setup first")
  endif()
endforeach()

add_library(minizip_reader STATIC
  ${minizip_dir}/unzip.c ${minizip_dir}/ioapi.c ${minizip_dir}/iowin32.c)
target_include_directories(minizip_reader SYSTEM PUBLIC ${minizip_dir})
target_compile_definitions(minizip_reader PUBLIC NOUNCRYPT NOCRYPT
  PRIVATE WIN32_LEAN_AND_MEAN)
target_compile_options(minizip_reader PRIVATE -Os -w -ffunction-sections -fdata-sections
  -fno-asynchronous-unwind-tables)
target_link_libraries(minizip_reader PUBLIC zlib_static)

# The installer only decodes one picture from memory: libpng is configured
# without writing, stdio and console output, which keeps zlib's deflate and
# the C library's printf machinery out of the program.
set(libpng_sources png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c
    pngrio.c pngrtran.c pngrutil.c pngset.c pngtrans.c)
list(TRANSFORM libpng_sources PREPEND ${libpng_dir}/)
file(STRINGS ${libpng_dir}/scripts/pnglibconf.h.prebuilt libpng_config_lines)
list(FILTER libpng_config_lines EXCLUDE REGEX
     "define PNG_(SIMPLIFIED_)?WRITE|define PNG_(STDIO|CONSOLE_IO|CONVERT_tIME)_SUPPORTED")
list(JOIN libpng_config_lines "\n" libpng_config)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/thirdparty/libpng/pnglibconf.h
     CONTENT "${libpng_config}\n" @ONLY)
add_library(libpng_reader STATIC ${libpng_sources})
target_include_directories(libpng_reader SYSTEM PUBLIC
  ${libpng_dir} ${CMAKE_BINARY_DIR}/thirdparty/libpng)
target_compile_options(libpng_reader PRIVATE -Os -w -ffunction-sections -fdata-sections
  -fno-asynchronous-unwind-tables)
target_link_libraries(libpng_reader PUBLIC zlib_static)

# GoogleTest from Debian's source copy, cross-compiled for the tests
# that run under Wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/thirdparty/googletest EXCLUDE_FROM_ALL)
