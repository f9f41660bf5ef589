# Release packages, made with CPack (scripts/package.sh runs it):
#   Linux:   two Debian packages from the install components, version <project>-1. Configure
#            with -DCMAKE_INSTALL_PREFIX=/usr so the library lands in the multiarch folder.
#              libvelmoranthhttp1     component "runtime": libVelmoranthHttp.so.1 and its file
#              libvelmoranthhttp-dev  component "development": header, .so link, CMake package,
#                                     pkg-config file, man pages (docs/man)
#            CPack writes them, then its post-build script (debian/finish_debs.cmake) finishes
#            each with dpkg-deb for what CPack cannot write (see debian/finish_deb.sh).
#   Windows: VelmoranthHttp-<version>-win64.zip: the DLL (bin/), the MinGW import library, an
#            import library for MSVC made from the .def, the .def (lib/), the header (include/),
#            a README for Windows, CHANGELOG.md, LICENSE, docs/ (api.md, hosts.md) and the
#            examples they point at (below).
# Each Debian package also holds /usr/share/doc/<package>/copyright (LICENSE in Debian's
# machine-readable copyright format), changelog.gz (CHANGELOG.md) and changelog.Debian.gz.
#
# VH_PACKAGE_MAINTAINER: the Maintainer field of the Debian packages. The default names the
# project, at an address that can never be delivered; whoever builds packages to hand out sets
# it to their own "Name <address>".
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/VelmoranthHttpAuthors.cmake)
set(VH_PACKAGE_MAINTAINER "VelmoranthHttp developers <maintainers@velmoranthhttp.invalid>"
    CACHE STRING "Maintainer named in the Debian packages (a packager's \"Name <address>\")")

if(NOT WIN32 AND NOT VH_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<> ]+>$")
  message(WARNING "VH_PACKAGE_MAINTAINER is \"${VH_PACKAGE_MAINTAINER}\", not \"Name <address>\": "
                  "the Debian packages will not pass lintian")
endif()

set(CPACK_PACKAGE_NAME VelmoranthHttp)
set(CPACK_PACKAGE_VENDOR ${VH_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VH_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)

# The documents of the win64 zip, each "<path in the source tree>|<path in the zip>":
#   vh_zip_docs    Markdown, written with their links rewritten to work inside the zip
#                  (cmake/zip_docs.cmake): the zip's own README, written for Windows, is
#                  docs/windows/README.md
#   vh_zip_copies  copied as they are: the licence and the examples the documents point at
#   vh_zip_others  put into the zip elsewhere (header, .def), named here so links to them hold
set(vh_zip_docs
  "docs/windows/README.md|README.md"
  "CHANGELOG.md|CHANGELOG.md"
  "docs/api.md|docs/api.md"
  "docs/hosts.md|docs/hosts.md")
set(vh_zip_copies
  "LICENSE|LICENSE"
  "examples/fetch.c|examples/fetch.c"
  "examples/python/fetch.py|examples/python/fetch.py"
  "examples/python/velmoranth.py|examples/python/velmoranth.py"
  "examples/csharp/Fetch.cs|examples/csharp/Fetch.cs"
  "examples/csharp/VelmoranthHttp.cs|examples/csharp/VelmoranthHttp.cs"
  "examples/csharp/fetch.exe.config|examples/csharp/fetch.exe.config"
  "examples/pascal/fetch.pas|examples/pascal/fetch.pas"
  "examples/pascal/velmoranthhttp.pas|examples/pascal/velmoranthhttp.pas")
set(vh_zip_others
  "include/VelmoranthHttp.h|include/VelmoranthHttp.h"
  "src/platform/windows/VelmoranthHttp.def|lib/VelmoranthHttp.def")

function(vh_zip_documents)
  set(out_dir ${PROJECT_BINARY_DIR}/package/zip)
  set(map ${PROJECT_BINARY_DIR}/package/zip-files.txt)
  string(REPLACE ";" "\n" lines "${vh_zip_docs};${vh_zip_copies};${vh_zip_others}")
  file(CONFIGURE OUTPUT ${map} CONTENT "${lines}\n")
  set(sources "")
  set(outputs "")
  foreach(entry IN LISTS vh_zip_docs vh_zip_copies)
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    get_filename_component(to_dir "${to}" DIRECTORY)
    if(to_dir STREQUAL "")
      set(to_dir .)
    endif()
    if(entry IN_LIST vh_zip_docs)
      list(APPEND sources ${PROJECT_SOURCE_DIR}/${from})
      list(APPEND outputs ${out_dir}/${to})
      install(FILES ${out_dir}/${to} DESTINATION ${to_dir})
    else()
      get_filename_component(to_name "${to}" NAME)
      install(FILES ${PROJECT_SOURCE_DIR}/${from} DESTINATION ${to_dir} RENAME ${to_name})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DMAP_FILE=${map}
            -DOUT_DIR=${out_dir} -P ${PROJECT_SOURCE_DIR}/cmake/zip_docs.cmake
    DEPENDS ${sources} ${map} ${PROJECT_SOURCE_DIR}/cmake/zip_docs.cmake
    COMMENT "Writing the zip's documents with their links inside the zip"
    VERBATIM)
  add_custom_target(vh_zip_documents ALL DEPENDS ${outputs})
endfunction()

if(WIN32)
  # The MSVC import library, made from the .def by the toolchain's dlltool.
  get_filename_component(vh_bin_prefix ${CMAKE_C_COMPILER} NAME)
  string(REGEX REPLACE "gcc.*$" "" vh_bin_prefix ${vh_bin_prefix})
  find_program(VH_DLLTOOL NAMES ${vh_bin_prefix}dlltool x86_64-w64-mingw32-dlltool dlltool)
  if(NOT VH_DLLTOOL)
    message(WARNING "no dlltool: the package is made without VelmoranthHttp.lib")
  elseif(NOT VH_PREBUILT_DLL_DIR)
    set(vh_def ${PROJECT_SOURCE_DIR}/src/platform/windows/VelmoranthHttp.def)
    set(vh_msvc_lib ${PROJECT_BINARY_DIR}/bin/VelmoranthHttp.lib)
    add_custom_command(OUTPUT ${vh_msvc_lib}
      COMMAND ${VH_DLLTOOL} -m i386:x86-64 -d ${vh_def} -D VelmoranthHttp.dll
              -l VelmoranthHttp.lib
      DEPENDS ${vh_def}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/bin  # no build path in the library's member names
      COMMENT "Making the MSVC import library VelmoranthHttp.lib")
    add_custom_target(vh_msvc_import_library ALL DEPENDS ${vh_msvc_lib})
    install(FILES ${vh_msvc_lib} ${vh_def} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  vh_zip_documents()
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "Handle-based HTTP and HTTPS client with a plain C interface")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME VelmoranthHttp-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SOURCE velmoranthhttp)
  # The Debian revision: 1 for the first packaging of each release.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(vh_deb_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

  # Runtime: its dependencies (libcurl4, libidn2-0, libc6, libstdc++6, libgcc-s1; libssl3 where
  # the library holds the shared trust store) read from the library by dpkg-shlibdeps, and a
  # shlibs file. In its control archive also:
  #   triggers  libc's ldconfig trigger (debian/triggers), in place of the ldconfig calls
  #             CPack writes into postinst and postrm (finish_deb.sh drops those);
  #   symbols   the ten functions, each with the release it came in (debian/symbols.in):
  #             a function added later is listed with its own release, so that packages
  #             using it depend on that one.
  # The first line of each description is the package's synopsis.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvelmoranthhttp${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(VH_SONAME libVelmoranthHttp.so.${PROJECT_VERSION_MAJOR})
  set(VH_RUNTIME_PACKAGE ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME})
  set(VH_DEV_PACKAGE libvelmoranthhttp-dev)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/symbols.in ${PROJECT_BINARY_DIR}/package/symbols
                 @ONLY)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
      ${CMAKE_CURRENT_LIST_DIR}/debian/triggers ${PROJECT_BINARY_DIR}/package/symbols)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "HTTP and HTTPS client with a plain C interface (shared library)\n\
Ten C functions give a host sessions that send GET and POST requests over\n\
HTTP or HTTPS, keep cookies, and hand back the status, body, redirect target\n\
and last error.")

  # Development: exactly the runtime of the same version, and libcurl's development files
  # are not needed (the library links libcurl privately).
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${VH_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${vh_deb_version})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "HTTP and HTTPS client with a plain C interface (development files)\n\
The header, the link to the shared library, the CMake package\n\
(find_package(VelmoranthHttp)), the pkg-config file (VelmoranthHttp.pc) and\n\
a man page for each function.")

  # /usr/share/doc/<package>/ of both packages. They go into component installs only (what
  # CPack runs), not into a plain `cmake --install`.
  #   copyright     LICENSE in Debian's machine-readable format: its "Copyright (c)" line
  #                 becomes the Copyright field, the text after it the licence, indented by
  #                 one space with " ." for a blank line.
  #   changelog.gz  CHANGELOG.md, gzip -9n: no name or time stamp, so the same input gives
  #                 the same bytes.
  # changelog.Debian.gz is made from CHANGELOG.md when the package is finished.
  string(REPLACE "\n\n" "\n.\n" vh_license "${VH_LICENSE_BODY}")
  string(REPLACE "\n" "\n " VH_LICENSE_TEXT " ${vh_license}")
  set(vh_copyright ${PROJECT_BINARY_DIR}/package/copyright)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${vh_copyright} @ONLY)

  set(vh_changelog ${PROJECT_BINARY_DIR}/package/changelog.gz)
  find_program(VH_GZIP gzip)
  if(VH_GZIP)
    add_custom_command(OUTPUT ${vh_changelog}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/CHANGELOG.md package/changelog
      COMMAND ${VH_GZIP} -9nf package/changelog
      DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
      COMMENT "Making changelog.gz for the Debian packages"
      VERBATIM)
    add_custom_target(vh_debian_changelog ALL DEPENDS ${vh_changelog})
  else()
    message(WARNING "no gzip: the Debian packages are made without changelog.gz")
    set(vh_changelog "")
  endif()

  foreach(vh_component runtime development)
    string(TOUPPER ${vh_component} vh_upper)
    install(FILES ${vh_copyright} ${vh_changelog}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${vh_upper}_PACKAGE_NAME}
            COMPONENT ${vh_component} EXCLUDE_FROM_ALL)
  endforeach()

  # What CPack 3.25 cannot write into a .deb is done afterwards, on the .deb itself.
  set(CPACK_VH_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
  set(CPACK_VH_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/finish_debs.cmake)
endif()

include(CPack)
