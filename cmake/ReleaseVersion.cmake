# The release version that both programs carry: their version resources,
# the Apps & features DisplayVersion, the run log and the release
# manifests. scripts/build --version sets it; without one it is the
# project's own version. Deployment tools compare these four numbers to
# tell an upgrade from a reinstall, so a malformed one stops the build
# instead of reaching a release.
set(VELMORA_VERSION "" CACHE STRING
    "Release version A.B.C.D, each part 0 to 65535 (empty: the project's version)")
set(VELMORA_RELEASE_VERSION "${VELMORA_VERSION}")
if(VELMORA_RELEASE_VERSION STREQUAL "")
  set(VELMORA_RELEASE_VERSION "${PROJECT_VERSION}")
endif()
# Written without leading zeros, so that one version has one spelling in
# every place that shows it (a version resource field is a plain number).
set(part "(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)")
if(NOT VELMORA_RELEASE_VERSION MATCHES "^${part}\\.${part}\\.${part}\\.${part}$")
  message(FATAL_ERROR "The version \"${VELMORA_RELEASE_VERSION}\" is not A.B.C.D "
    "(four numbers from 0 to 65535 without leading zeros, such as 1.0.3.0)")
endif()
string(REPLACE "." ";" version_fields "${VELMORA_RELEASE_VERSION}")
foreach(field IN LISTS version_fields)
  if(field GREATER 65535)
    message(FATAL_ERROR "The version \"${VELMORA_RELEASE_VERSION}\" has a part above 65535, "
      "which a Windows version resource cannot hold")
  endif()
endforeach()
string(REPLACE ";" "," VELMORA_RELEASE_VERSION_FIELDS "${version_fields}")

# One generated header for the C++ code and the resource files; rewritten
# only when the version changes, so an unchanged build stays unchanged.
configure_file(${CMAKE_CURRENT_LIST_DIR}/release_version.h.in
  ${CMAKE_BINARY_DIR}/resources/release_version.h @ONLY)
