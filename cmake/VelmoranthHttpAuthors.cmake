# Who the library is from, for the DLL's version resource and the release packages:
#   VH_VENDOR        the name the project publishes under ("VelmoranthHttp developers")
#   VH_COPYRIGHT     the holder and years of LICENSE's "Copyright (c) ..." line
#   VH_LICENSE_BODY  the licence text after that line
# read from LICENSE, which stays the one place they are written. Included by each directory
# that needs them (it only sets variables, in the includer's scope).
set(VH_VENDOR "VelmoranthHttp developers")

set(vh_license_file ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${vh_license_file})
file(READ ${vh_license_file} vh_license)
if(NOT vh_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line with the licence text after it")
endif()
set(VH_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" VH_LICENSE_BODY)
