# Run by CPack once it has written the Debian packages (CPACK_POST_BUILD_SCRIPTS): each .deb is
# finished by finish_deb.sh (what CPack cannot write: Multi-Arch, no ldconfig scripts, Debian's
# stripping, compressed manual pages, the pkg-config prefix, changelog.Debian.gz).
foreach(vh_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT vh_deb MATCHES "\\.deb$")
    continue()
  endif()
  execute_process(
    COMMAND bash ${CPACK_VH_DEBIAN_DIR}/finish_deb.sh ${vh_deb} ${CPACK_VH_CHANGELOG}
    RESULT_VARIABLE vh_result)
  if(NOT vh_result EQUAL 0)
    message(FATAL_ERROR "finishing ${vh_deb} failed")
  endif()
  message(STATUS "finished ${vh_deb}")
endforeach()
