# Debian packages of what `cmake --install` installs: `cpack -G DEB` in the
# build directory writes quennar_VERSION_ARCH.deb (the client, its assets,
# desktop entry, icons and AppStream metadata) and
# quennar-server_VERSION_ARCH.deb. Built with SOURCE_DATE_EPOCH set, the same
# sources give the same bytes (scripts/package checks it).

# FILE.in with the project's version filled in, compressed without a name
# or time stamp into OUT (so that the bytes do not depend on when they were
# built). Made while configuring, so that every build installs it, whatever
# targets it built.
function(qnr_configure_gzip in out)
  get_filename_component(_plain ${out} NAME_WLE)
  get_filename_component(_dir ${out} DIRECTORY)
  configure_file(${in} ${_dir}/${_plain} @ONLY)
  execute_process(COMMAND gzip -9nc ${_dir}/${_plain} OUTPUT_FILE ${out} RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${_dir}/${_plain}")
  endif()
endfunction()

# Each package's /usr/share/doc/PACKAGE: the copyright and a changelog in
# Debian's format.
foreach(component client server)
  if(component STREQUAL "client")
    set(QNR_DEB_PACKAGE quennar)
  else()
    set(QNR_DEB_PACKAGE quennar-server)
  endif()
  set(_doc ${CMAKE_BINARY_DIR}/package-doc/${QNR_DEB_PACKAGE})
  qnr_configure_gzip(${CMAKE_CURRENT_LIST_DIR}/package/changelog.in ${_doc}/changelog.gz)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/copyright ${_doc}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QNR_DEB_PACKAGE} COMPONENT ${component})
endforeach()

# The manual pages: the client among the games (section 6), the server
# among the commands (section 1).
set(_man ${CMAKE_BINARY_DIR}/package-doc/man)
qnr_configure_gzip(${CMAKE_CURRENT_LIST_DIR}/package/qnr-client.6.in ${_man}/qnr-client.6.gz)
qnr_configure_gzip(${CMAKE_CURRENT_LIST_DIR}/package/qnr-server.1.in ${_man}/qnr-server.1.gz)
install(FILES ${_man}/qnr-client.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT client)
install(FILES ${_man}/qnr-server.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT server)

set(CPACK_PACKAGE_NAME quennar)
set(CPACK_PACKAGE_VENDOR "The Quennar developers")
set(CPACK_PACKAGE_CONTACT "The Quennar developers <developers@quennar.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL client server)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quennar.example)
# dpkg-shlibdeps reads the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME quennar)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quennar-server)
# The Vulkan loader is opened at run time, so dpkg-shlibdeps cannot see it;
# without a driver there is nothing to draw with (Mesa's covers every common
# GPU, and lavapipe any machine without one).
set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "libvulkan1, mesa-vulkan-drivers | vulkan-icd")
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
  "Stand on a planet under two suns (game client)
The desktop client of an online space-and-planet game, offered as a
technology demo: the view of a person standing on the home planet of a
system with two suns and two planets, drawn by its own deferred Vulkan
renderer with bloom and tonemapping. The sky follows a simulation kept in
step with the game server over an authenticated, encrypted connection.
.
This package holds the client, the assets it loads, and its desktop entry,
icon and AppStream metadata.")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
  "Development server of the Quennar game
The development game server of Quennar, an online space-and-planet game:
the peer of the client's encrypted UDP protocol, with its own running
simulation of the planetary system, so that the client can be played and
tested on one machine.")

include(CPack)
