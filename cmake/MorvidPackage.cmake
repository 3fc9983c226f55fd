# The Linux installation (cmake --install) and its Debian package (cpack):
#   bin/morvid, bin/morvid-trace       the programs
#   LIBDIR/morvid/libMorvid.so.X[.Y.Z] the driver library, private to morvid
#   /etc/morvid/                       the tool configuration (conffiles)
#   lib/udev/rules.d, lib/modules-load.d   access to the ICE's SCSI generic node
#   share/man/man1, share/bash-completion, share/zsh   written by the programs
#   share/doc/morvid                   copyright and the Debian changelog
# The manual pages and the shell completions are written at build time by
# the built programs themselves, so they follow the commands they have.
if(WIN32 OR NOT TARGET morvid OR NOT TARGET Morvid)
  return()
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(MORVID_PACKAGE_NAME morvid)
set(MORVID_PACKAGE_MAINTAINER "Morvid developers <morvid@example.org>" CACHE STRING
    "maintainer of the Debian package: Name <address>")

install(TARGETS morvid morvid-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The SONAME link (libMorvid.so.X, the name morvid loads) and the versioned
# file; no development link, nothing links against the library.
install(TARGETS Morvid LIBRARY DESTINATION ${MORVID_INSTALL_LIBRARY_DIR} NAMELINK_SKIP)
# The tool configuration goes to the folder the driver was built to look in
# when the host has no conf folder of its own (MORVID_INSTALLED_CONF_DIR,
# /etc/morvid for the prefix /usr), where an administrator edits zuvo.ini.
set(MORVID_INSTALL_CONF_DIR ${MORVID_INSTALLED_CONF_DIR})
install(FILES ${MORVID_CONF_FILES} DESTINATION ${MORVID_INSTALL_CONF_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/udev/60-morvid-ice.rules DESTINATION lib/udev/rules.d)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/modules-load/morvid.conf DESTINATION lib/modules-load.d)

# Written by the programs: the manual pages (help2man from --help and
# --version) and the completion scripts (morvid completion SHELL).
set(generated ${CMAKE_BINARY_DIR}/packaging)
if(NOT CMAKE_CROSSCOMPILING)
  find_program(MORVID_HELP2MAN help2man)
  set(pages)
  if(MORVID_HELP2MAN)
    set(man_script ${CMAKE_SOURCE_DIR}/packaging/man/manpage.sh)
    add_custom_command(OUTPUT ${generated}/morvid.1.gz
      COMMAND bash ${man_script} $<TARGET_FILE:morvid> "program and debug TK-range 8051 chips through the Morvid driver"
              ${generated}/morvid.1.gz
      DEPENDS morvid ${man_script} VERBATIM)
    add_custom_command(OUTPUT ${generated}/morvid-trace.1.gz
      COMMAND bash ${man_script} $<TARGET_FILE:morvid-trace> "single-step an Intel HEX program on the 8051 core"
              ${generated}/morvid-trace.1.gz
      DEPENDS morvid-trace ${man_script} VERBATIM)
    set(pages ${generated}/morvid.1.gz ${generated}/morvid-trace.1.gz)
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    message(STATUS "help2man not found (scripts/install-deps.sh): no manual pages")
  endif()
  add_custom_command(OUTPUT ${generated}/completion/bash/morvid ${generated}/completion/zsh/_morvid
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/completion/bash ${generated}/completion/zsh
    COMMAND $<TARGET_FILE:morvid> completion bash > ${generated}/completion/bash/morvid
    COMMAND $<TARGET_FILE:morvid> completion zsh > ${generated}/completion/zsh/_morvid
    DEPENDS morvid VERBATIM)
  add_custom_target(morvid_documents ALL DEPENDS ${pages} ${generated}/completion/bash/morvid
                                                ${generated}/completion/zsh/_morvid)
  install(FILES ${generated}/completion/bash/morvid DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${generated}/completion/zsh/_morvid DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

# The Debian package: version PROJECT_VERSION-1 (the first package of a
# release), the changelog and copyright where Debian keeps them.
set(MORVID_DEB_PACKAGE ${MORVID_PACKAGE_NAME})
set(MORVID_DEB_VERSION ${PROJECT_VERSION}-1)
set(MORVID_DEB_MAINTAINER ${MORVID_PACKAGE_MAINTAINER})
string(TIMESTAMP MORVID_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # SOURCE_DATE_EPOCH when set
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${generated}/debian/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/debian/changelog.Debian.gz
  COMMAND gzip -9n -c ${generated}/debian/changelog > ${generated}/debian/changelog.Debian.gz
  DEPENDS ${generated}/debian/changelog VERBATIM)
# The project's own changelog beside it, as Debian names an upstream one.
add_custom_command(OUTPUT ${generated}/debian/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/CHANGELOG.md > ${generated}/debian/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md VERBATIM)
add_custom_target(morvid_debian_changelog ALL DEPENDS ${generated}/debian/changelog.Debian.gz
                                                      ${generated}/debian/changelog.gz)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${MORVID_PACKAGE_NAME})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${generated}/debian/changelog.Debian.gz
              ${generated}/debian/changelog.gz
        DESTINATION ${doc_dir})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${MORVID_PACKAGE_NAME})

# Every file under /etc is a conffile: dpkg keeps an administrator's changes
# on upgrade and removes the files on purge.
set(conffiles "")
foreach(file IN LISTS MORVID_CONF_FILES)
  get_filename_component(name ${file} NAME)
  string(APPEND conffiles "${MORVID_INSTALL_CONF_DIR}/${name}\n")
endforeach()
file(WRITE ${generated}/debian/conffiles "${conffiles}")
file(COPY ${CMAKE_SOURCE_DIR}/packaging/debian/postinst DESTINATION ${generated}/debian
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${MORVID_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MORVID_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "flash programmer and debugger for TK-range 8051 chips through a USB ICE\n"
  "Morvid programs and debugs 8051-family microcontrollers of the TK range\n"
  "through the USB in-circuit emulator. The package holds the command-line\n"
  "programmer and debugger morvid (download, verify, read-back, breakpoints,\n"
  "C-level debugging with SDCC debug files), the driver library it loads, the\n"
  "tool configuration in /etc/morvid, and the udev rule and module entry that\n"
  "let a user at the seat, or in the group plugdev, reach the ICE. A simulated\n"
  "ICE (morvid --sim) lets one try everything without the hardware.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${generated}/debian/conffiles ${generated}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
