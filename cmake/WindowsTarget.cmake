# The Windows target: third-party libraries built for i686-w64-mingw32,
# the two programs, the demo payload and the tests that run under Wine.
enable_language(RC)
enable_language(ASM)

# Reproducible images: no folder of the machine that builds them may reach
# them (through __FILE__ or debug information), and the linker writes no
# time stamp (below).
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
  -ffile-prefix-map=${CMAKE_BINARY_DIR}/= -ffile-prefix-map=${VELMORA_THIRDPARTY_DIR}/=)

# A malformed release version stops the configure before anything else.
include(cmake/ReleaseVersion.cmake)
# Every resource file includes the shared program.rc, which reads the
# version from the generated header: test programs' resources too.
string(APPEND CMAKE_RC_FLAGS " -I ${CMAKE_BINARY_DIR}/resources")
include(cmake/ThirdParty.cmake)

# Everything built from here on, our code and the test programs alike, is
# compiled for optimisation as a whole at link time (see below): a template
# instantiated both in an optimised and in a plain object would be defined
# twice at link, since binutils' plugin does not merge the two kinds on PE.
# The third-party C libraries above stay plain; GoogleTest is C++ and
# follows.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-flto>)
foreach(test_library gtest gtest_main)
  target_compile_options(${test_library} PRIVATE -flto)
endforeach()

# Everything we ship links statically so that no MinGW runtime DLL is
# needed on the user's machine; the image carries ASLR and DEP flags.
# The stack is kept at 4-byte alignment, the Win32 convention that window
# procedures and threads are called with anyway, instead of 16 bytes for
# SSE code the programs do not contain (1.2 KB of alignment code). Our code
# is optimised for size alone (-Oz, 0.8 KB less than -Os): the time of a run
# goes to zlib's inflate and the file system, not to it.
add_library(velmora_program_flags INTERFACE)
target_compile_options(velmora_program_flags INTERFACE
  -Oz -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables
  -mpreferred-stack-boundary=2
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
# Sources are UTF-8; the programs' texts are GBK bytes at run time.
add_library(velmora_gbk_texts INTERFACE)
target_compile_options(velmora_gbk_texts INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-finput-charset=UTF-8 -fexec-charset=GBK>)
target_link_libraries(velmora_program_flags INTERFACE velmora_gbk_texts)
# _GLIBCXX_ASSERTIONS: checked container access, and no use of the
# library's prebuilt string code, which was built with exceptions and would
# bring their machinery (and a name demangler) along; our own
# instantiations are built without.
target_compile_definitions(velmora_program_flags INTERFACE _GLIBCXX_ASSERTIONS
  WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
# No verbose library assertions and no C99 printf (cmake/lean_runtime.h); C
# files get the latter through the definition.
target_compile_options(velmora_program_flags INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${CMAKE_SOURCE_DIR}/cmake/lean_runtime.h>")
target_compile_definitions(velmora_program_flags INTERFACE __USE_MINGW_ANSI_STDIO=0)
# Every program (the tests too) is optimised as a whole when it is linked,
# in one piece: GCC 12 stops with an internal compiler error
# (binds_to_current_def_p) when it splits the installer into partitions.
# The whole-program optimisation takes 21 KB off the installer and 15 KB off
# the uninstaller.
add_link_options(-flto -flto-partition=none)
target_link_options(velmora_program_flags INTERFACE
  -static -static-libgcc -static-libstdc++
  -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp -s
  -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/program-image.ld
  # Where each byte comes from (tools/bench/size-breakdown.py reads it).
  -Wl,-Map=${CMAKE_BINARY_DIR}/maps/$<TARGET_PROPERTY:NAME>.map)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/maps)

set(VELMORA_DIST_DIR "${CMAKE_SOURCE_DIR}/build/dist" CACHE PATH
    "Where the two shipped programs are placed")
set(VELMORA_PAYLOAD "" CACHE FILEPATH
    "A vendor's client archive to embed instead of the demo payload")

# The shipped programs report the standard library's impossible requests as
# run-time errors instead of carrying its exception machinery.
add_library(velmora_no_exceptions OBJECT ${CMAKE_SOURCE_DIR}/services/no_exceptions.cpp)
target_include_directories(velmora_no_exceptions PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(velmora_no_exceptions PRIVATE velmora_program_flags)
# Never optimised at link time: it replaces the library's own throwing
# functions, and GCC 12 fails on them when it sees their definitions then
# (an internal compiler error in binds_to_current_def_p).
target_compile_options(velmora_no_exceptions PRIVATE -fno-lto)

# The shipped programs start at their own entry point instead of the MinGW
# start-up code, whose preparations they do not use (ui/program_entry.cpp).
add_library(velmora_program_entry OBJECT ${CMAKE_SOURCE_DIR}/ui/program_entry.cpp)
target_include_directories(velmora_program_entry PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(velmora_program_entry PRIVATE velmora_program_flags)
# Not optimised at link time: the linker's entry symbol must stay a plain
# definition that nothing in the program calls.
target_compile_options(velmora_program_entry PRIVATE -fno-lto)
add_library(velmora_program_start INTERFACE)
target_sources(velmora_program_start INTERFACE $<TARGET_OBJECTS:velmora_program_entry>)
target_link_libraries(velmora_program_start INTERFACE velmora_services_portable)
# The stack probe is asked for by the code that link-time optimisation
# generates, after the libraries were searched; the start-up code used to
# pull it in early, and without it binutils 2.40 crashes (signal 11).
# A function the C library exports only as data would be auto-imported and
# need the start-up code's run-time relocator: refused at link instead.
target_link_options(velmora_program_start INTERFACE -nostartfiles -Wl,-e,_VelmoraProgramEntry
  -Wl,-u,___chkstk_ms -Wl,--disable-auto-import)

# The QR picture is embedded in its smallest lossless form (1 bit per pixel:
# 875 bytes instead of 2,606), made when the build is configured.
set(compact_qr ${CMAKE_BINARY_DIR}/resources/qr-compact.png)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/resources)
execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/compact_png.py
  ${CMAKE_SOURCE_DIR}/assets/qr.png ${compact_qr} COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/qr.png ${CMAKE_SOURCE_DIR}/cmake/compact_png.py)
target_include_directories(velmora_program_flags INTERFACE ${CMAKE_BINARY_DIR}/resources)
target_compile_definitions(velmora_program_flags INTERFACE
  $<$<COMPILE_LANGUAGE:RC>:VELMORA_COMPACT_QR>)
add_test(NAME tools.compact_png
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/test_compact_png.py)

# Resources of both programs (icon and version block) live in
# ui/resources/program.rc, which each program's own resource file includes
# with its own manifest. Test programs built on the frame carry the
# uninstaller's, which needs no QR picture.
set(VELMORA_RESOURCE_RC ${CMAKE_SOURCE_DIR}/uninstaller/uninstaller.rc)

add_subdirectory(tools/democlient)
add_subdirectory(tools/testdriver)
add_subdirectory(services)
add_subdirectory(ui)
add_subdirectory(uninstaller)
add_subdirectory(payload)
add_subdirectory(flow)
add_subdirectory(tests/win)
add_subdirectory(tests/e2e)

# windres reports no dependencies of a resource file: name what each one
# reads, so that a changed manifest, icon or picture rebuilds the programs.
set(shared_resources ${CMAKE_SOURCE_DIR}/ui/resources/program.rc ${CMAKE_SOURCE_DIR}/assets/app.ico
  ${CMAKE_BINARY_DIR}/resources/release_version.h)
set_source_files_properties(${CMAKE_SOURCE_DIR}/flow/installer.rc
  DIRECTORY ${CMAKE_SOURCE_DIR}/flow ${CMAKE_SOURCE_DIR}/tests/win/ui
  PROPERTIES OBJECT_DEPENDS "${shared_resources};${CMAKE_SOURCE_DIR}/ui/resources/installer.manifest;${CMAKE_SOURCE_DIR}/assets/qr.png;${compact_qr}")
set_source_files_properties(${VELMORA_RESOURCE_RC}
  DIRECTORY ${CMAKE_SOURCE_DIR}/uninstaller ${CMAKE_SOURCE_DIR}/tests/win/ui
  PROPERTIES OBJECT_DEPENDS "${shared_resources};${CMAKE_SOURCE_DIR}/ui/resources/uninstaller.manifest")

# What a release publishes beside the programs: SHA256SUMS and winget's
# manifests, made from the programs as built. A signed build makes them
# again after signing (scripts/build), so that they name the signed bytes.
set(VELMORA_PACKAGE_IDENTIFIER "Velmora.Client" CACHE STRING "The package's winget identifier")
set(VELMORA_INSTALLER_URL "" CACHE STRING
    "Where the installer is published (the winget manifest's InstallerUrl; empty: a placeholder)")
set(installer_url "${VELMORA_INSTALLER_URL}")
if(installer_url STREQUAL "")
  # A reserved name (.example) that never resolves: a manifest published
  # without its real address fails to download instead of fetching
  # something else.
  set(installer_url "https://downloads.example/velmora/${VELMORA_RELEASE_VERSION}/VelmoraSetup.exe")
endif()
set(winget_dir ${VELMORA_DIST_DIR}/winget/${VELMORA_PACKAGE_IDENTIFIER})
set(release_files ${VELMORA_DIST_DIR}/SHA256SUMS ${winget_dir}.yaml ${winget_dir}.installer.yaml
  ${winget_dir}.locale.zh-CN.yaml)
set(release_command ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/release_manifests.py
  --dist ${VELMORA_DIST_DIR} --source ${CMAKE_SOURCE_DIR} --version ${VELMORA_RELEASE_VERSION}
  --package-identifier ${VELMORA_PACKAGE_IDENTIFIER} --installer-url ${installer_url})
add_custom_command(OUTPUT ${release_files}
  COMMAND ${release_command}
  DEPENDS VelmoraSetup qarnUninstall ${CMAKE_SOURCE_DIR}/cmake/release_manifests.py
    ${CMAKE_SOURCE_DIR}/flow/exit_codes.h ${CMAKE_SOURCE_DIR}/flow/uninstall_entry.h
    ${CMAKE_SOURCE_DIR}/flow/uninstall_entry.cpp
  COMMENT "Writing SHA256SUMS and the winget manifests"
  VERBATIM)
add_custom_target(release_manifests ALL DEPENDS ${release_files})
# The same for the programs as they are, building nothing: a signed build
# must not have its signed programs linked again (a source changed since
# would do that) before their hashes are taken.
add_custom_target(release_manifests_as_built COMMAND ${release_command}
  COMMENT "Writing SHA256SUMS and the winget manifests of the signed programs" VERBATIM)

# A second build of these sources with a higher version, installed over
# this one and back under Wine; the manifests and SHA256SUMS of both
# against their programs and the README; malformed versions refused; both
# programs refusing an account without a user's profile.
add_test(NAME tools.release
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/test_release.py
    --source ${CMAKE_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/release
    --dist ${VELMORA_DIST_DIR} --version ${VELMORA_RELEASE_VERSION}
    --driver $<TARGET_FILE:testdriver>
    --cmake-arg=-DVELMORA_THIRDPARTY_DIR=${VELMORA_THIRDPARTY_DIR}
    --cmake-arg=-DVELMORA_PAYLOAD=${VELMORA_PAYLOAD}
    --cmake-arg=-DVELMORA_INSTALLER_URL=${VELMORA_INSTALLER_URL})
# The second build takes both processors; the installs share the sandbox.
set_tests_properties(tools.release PROPERTIES RESOURCE_LOCK sandbox PROCESSORS 2 TIMEOUT 1500)

# The build step that puts the installer's embedded archive on a page of
# its file.
add_test(NAME tools.page_align_section
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/test_page_align_section.py
    $<TARGET_FILE:VelmoraSetup> $<TARGET_FILE:qarnUninstall>)

# Two builds of the same sources in different folders give the same bytes.
add_test(NAME tools.reproducible_build
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/test_reproducible_build.py
    --source ${CMAKE_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/reproducible
    --program $<TARGET_FILE:VelmoraSetup> --program $<TARGET_FILE:qarnUninstall>
    --forbid ${VELMORA_THIRDPARTY_DIR}
    --cmake-arg=-DVELMORA_THIRDPARTY_DIR=${VELMORA_THIRDPARTY_DIR}
    --cmake-arg=-DVELMORA_PAYLOAD=${VELMORA_PAYLOAD}
    --cmake-arg=-DVELMORA_VERSION=${VELMORA_VERSION})
# A whole build of its own: it takes both processors of a parallel run.
set_tests_properties(tools.reproducible_build PROPERTIES PROCESSORS 2 TIMEOUT 900)

# scripts/build --sign with a throwaway certificate: both programs verify,
# the signed installer installs the signed uninstaller under Wine, and
# refused signing material leaves no program.
add_test(NAME tools.signed_build
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/tools/test_signed_build.py
    --source ${CMAKE_SOURCE_DIR} --work ${CMAKE_BINARY_DIR}/signing
    --driver $<TARGET_FILE:testdriver>)
set_tests_properties(tools.signed_build PROPERTIES
  RESOURCE_LOCK sandbox PROCESSORS 2 TIMEOUT 1200)

# The programs' own entry point hands WinMain what the C run-time did and
# runs the static constructors first.
add_executable(program_entry_probe WIN32 ${CMAKE_SOURCE_DIR}/tests/tools/program_entry_probe.cpp)
target_link_libraries(program_entry_probe PRIVATE velmora_warnings velmora_program_flags
  velmora_program_start)
add_test(NAME tools.program_entry
  COMMAND program_entry_probe "first arg" second)
set_tests_properties(tools.program_entry PROPERTIES RESOURCE_LOCK sandbox
  PASS_REGULAR_EXPRESSION
  "constructed=1 instance=1 previous=0 arguments=\\[\"first arg\" second\\] show=10")

# A failed check of a standard container in a program built like the
# shipped ones still reaches the run-time error report, with its line only.
add_executable(library_check_probe ${CMAKE_SOURCE_DIR}/tests/tools/library_check_probe.cpp
  $<TARGET_OBJECTS:velmora_no_exceptions>)
target_link_libraries(library_check_probe PRIVATE velmora_services_portable
  velmora_warnings velmora_program_flags)
add_test(NAME tools.library_checks COMMAND library_check_probe)
set_tests_properties(tools.library_checks PROPERTIES RESOURCE_LOCK sandbox
  PASS_REGULAR_EXPRESSION "image: no assertion text[^k]*failed check: kind=1 line=[1-9]")
