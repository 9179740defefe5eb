# zlib, minizip's reader, libpng and libdeflate are compiled here from
# Debian's source packages that scripts/setup downloads into the cache, with sections per
# function so that the programs keep only what they call, and, like our own
# code, a stack kept at the 4-byte alignment of Win32 calls.
set(zlib_dir ${VELMORA_THIRDPARTY_DIR}/zlib/tree)
set(minizip_dir ${zlib_dir}/contrib/minizip)
set(libpng_dir ${VELMORA_THIRDPARTY_DIR}/libpng1.6/tree)
set(libdeflate_dir ${VELMORA_THIRDPARTY_DIR}/libdeflate/tree)
foreach(required ${zlib_dir}/inflate.c ${minizip_dir}/unzip.c ${libpng_dir}/png.c
                 ${libdeflate_dir}/lib/deflate_decompress.c)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: run scripts/setup first")
  endif()
endforeach()
set(thirdparty_flags -w -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables
  -mpreferred-stack-boundary=2)

# zlib without its gz file functions (the tests deflate, the programs only
# inflate): beneath libpng, the CRC-32 of processors without a carry-less
# multiply, and the bounded inflation of entries too large for one view.
# -Os, except for the two loops that run over every byte they see. The CRC
# tables and the fixed Huffman tables are computed at first use instead of
# being carried in the image (10 KB). zlib's notes on DYNAMIC_CRC_TABLE and
# BUILDFIXED are about threads racing to build them: the CRC table is made
# under C11 atomics, and the extraction makes the fixed tables before it
# starts its threads (zip::PrepareSharedTables).
set(zlib_sources adler32.c compress.c crc32.c deflate.c infback.c inffast.c inflate.c
    inftrees.c trees.c uncompr.c zutil.c)
list(TRANSFORM zlib_sources PREPEND ${zlib_dir}/)
add_library(zlib_static STATIC ${zlib_sources})
target_include_directories(zlib_static SYSTEM PUBLIC ${zlib_dir})
target_compile_definitions(zlib_static PRIVATE DYNAMIC_CRC_TABLE BUILDFIXED)
target_compile_options(zlib_static PRIVATE -Os ${thirdparty_flags})
# With a section per variable, MinGW's compiler puts zero-filled data in the
# file's .data: the tables built at run time would take file bytes again.
set_source_files_properties(${zlib_dir}/inflate.c PROPERTIES COMPILE_OPTIONS -fno-data-sections)
set_source_files_properties(${zlib_dir}/crc32.c PROPERTIES COMPILE_OPTIONS "-O2;-fno-data-sections")
set_source_files_properties(${zlib_dir}/inffast.c PROPERTIES COMPILE_OPTIONS -O2)

add_library(minizip_reader STATIC
  ${minizip_dir}/unzip.c ${minizip_dir}/ioapi.c ${minizip_dir}/iowin32.c)
target_include_directories(minizip_reader SYSTEM PUBLIC ${minizip_dir})
target_compile_definitions(minizip_reader PUBLIC NOUNCRYPT NOCRYPT
  PRIVATE WIN32_LEAN_AND_MEAN)
target_compile_options(minizip_reader PRIVATE -Os ${thirdparty_flags})
target_link_libraries(minizip_reader PUBLIC zlib_static)

# libdeflate's whole-buffer decoder and its CRC-32 (carry-less multiply
# where the processor has it, chosen at run time), for the archive's
# entries; zlib stays for libpng and for entries too large to decode
# whole. Only the decoding half is built; cmake/libdeflate/ holds the two
# files that choose which of libdeflate's processor-specific variants are
# built. -Os: the payload-shaped archive unpacked as fast as at -O2 (eight
# runs each, alternating: best 0.090 s against 0.105 s, the file system's
# work deciding), 1.5 KB smaller.
add_library(libdeflate_decoder STATIC
  ${CMAKE_SOURCE_DIR}/cmake/libdeflate/decompress.c ${CMAKE_SOURCE_DIR}/cmake/libdeflate/crc32.c
  ${libdeflate_dir}/lib/utils.c ${libdeflate_dir}/lib/x86/cpu_features.c)
target_include_directories(libdeflate_decoder SYSTEM PUBLIC ${libdeflate_dir})
target_link_libraries(libdeflate_decoder PUBLIC zlib_static)
target_compile_options(libdeflate_decoder PRIVATE -Os ${thirdparty_flags})

# The installer only decodes one picture from memory: libpng is configured
# by cmake/libpng-reader.dfa (the sequential reader of untransformed rows,
# nothing else), through libpng's own generator of its
# configuration header, run here with the target's preprocessor.
set(libpng_sources png.c pngerror.c pngget.c pngmem.c pngread.c pngrio.c pngrutil.c
    pngset.c)
list(TRANSFORM libpng_sources PREPEND ${libpng_dir}/)
set(libpng_dfa ${CMAKE_SOURCE_DIR}/cmake/libpng-reader.dfa)
set(libpng_gen ${CMAKE_BINARY_DIR}/thirdparty/libpng)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${libpng_dfa})
find_program(VELMORA_AWK NAMES awk mawk gawk REQUIRED)
file(MAKE_DIRECTORY ${libpng_gen})
function(velmora_libpng_step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${libpng_gen} RESULT_VARIABLE failed
                  ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "libpng configuration failed: ${ARGN}\n${errors}")
  endif()
endfunction()
velmora_libpng_step(${VELMORA_AWK} -f ${libpng_dir}/scripts/options.awk out=pnglibconf.tf4
  version=search ${libpng_dir}/pngconf.h ${libpng_dir}/scripts/pnglibconf.dfa
  ${libpng_dir}/pngusr.dfa ${libpng_dfa})
velmora_libpng_step(${VELMORA_AWK} -f ${libpng_dir}/scripts/options.awk out=pnglibconf.c
  pnglibconf.tf4)
velmora_libpng_step(${CMAKE_C_COMPILER} -E -I${libpng_dir} -I${libpng_gen} -I${zlib_dir}
  -DPNG_NO_USE_READ_MACROS -DPNG_BUILDING_SYMBOL_TABLE pnglibconf.c -o pnglibconf.tf1)
velmora_libpng_step(${VELMORA_AWK} -f ${libpng_dir}/scripts/dfn.awk out=pnglibconf.tf2
  pnglibconf.tf1)
# libpng's option list cannot turn deinterlacing off (a decoder without it
# would drop interlaced pictures), but ui/png_picture.cpp reads each pass's
# rows and places their pixels itself, so libpng's copy of that work (about
# 2 KB) is taken out of the generated header. Failing when the line is not
# there keeps a libpng that names it differently from bringing it back
# unnoticed.
file(READ ${libpng_gen}/pnglibconf.tf2 libpng_conf)
string(FIND "${libpng_conf}" "#define PNG_READ_INTERLACING_SUPPORTED\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "libpng configuration: PNG_READ_INTERLACING_SUPPORTED not found")
endif()
string(REPLACE "#define PNG_READ_INTERLACING_SUPPORTED\n" "" libpng_conf "${libpng_conf}")
file(WRITE ${libpng_gen}/pnglibconf.tf3 "${libpng_conf}")
file(COPY_FILE ${libpng_gen}/pnglibconf.tf3 ${libpng_gen}/pnglibconf.h ONLY_IF_DIFFERENT)
add_library(libpng_reader STATIC ${libpng_sources})
target_include_directories(libpng_reader SYSTEM PUBLIC ${libpng_dir} ${libpng_gen})
target_compile_options(libpng_reader PRIVATE -Os ${thirdparty_flags})
target_link_libraries(libpng_reader PUBLIC zlib_static)

# GoogleTest from Debian's source copy, cross-compiled for the tests
# that run under Wine.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/thirdparty/googletest EXCLUDE_FROM_ALL)
