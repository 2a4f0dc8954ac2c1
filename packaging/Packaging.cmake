# Debian packages, built by CPack from a build configured with -DCMAKE_INSTALL_PREFIX=/usr:
#
#   cmake -S . -B build/pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
#         -DCORVA_DEFAULT_SERVER_URL=https://corvane.example.org
#   cmake --build build/pkg --target corva-agent
#   (cd build/pkg && cpack -G DEB)
#
# gives two packages: corva-agent (the program and everything it installs) and
# corva-agent-autostart (a system-wide autostart entry, for organisations that start the agent
# for every user; while it is installed the agent writes no per-user entry of its own).
# tools/check-package.sh builds both and checks their contents.

# The agent decides whether it runs from the installed location by comparing its own folder
# with the binary folder compiled in, so a package must be built for the prefix it installs to.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Packaging: CMAKE_INSTALL_PREFIX is ${CMAKE_INSTALL_PREFIX}; "
                 "configure with -DCMAKE_INSTALL_PREFIX=/usr to build Debian packages")
endif()

set(CORVA_AUTOSTART_ID "tech.veldmark.corvane.agent")
configure_file(${CMAKE_CURRENT_LIST_DIR}/autostart.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${CORVA_AUTOSTART_ID}.desktop @ONLY)
# EXCLUDE_FROM_ALL: a plain `cmake --install` (into any prefix) never writes to /etc; only the
# packaging of the autostart component installs this file.
install(FILES ${CMAKE_BINARY_DIR}/packaging/${CORVA_AUTOSTART_ID}.desktop
        DESTINATION /etc/xdg/autostart COMPONENT autostart EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "corva-agent")
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvane agent: measures how working time is spent")
set(CPACK_PACKAGE_DESCRIPTION
    "Lives in the desktop's tray, observes the frontmost application and its window title, "
    "folds the observations into sessions and uploads them to the organisation's Corvane server.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Unspecified autostart)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane <agent@corvane.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(corva_deb_version ${PROJECT_VERSION})
if(CORVA_BUILD_NUMBER)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVA_BUILD_NUMBER})
  string(APPEND corva_deb_version "-${CORVA_BUILD_NUMBER}")
endif()

# The program: shared libraries from shlibdeps, plus what Qt loads at run time and shlibdeps
# cannot see (the QML modules of the settings and permission views, the xcb platform plugin).
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME "corva-agent")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SHLIBDEPS ON)
# The views import QtQuick and QtQuick.Shapes only (keep this in line with CorvaAgent/settings/qml).
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qml6-module-qtquick, qml6-module-qtquick-shapes")
# The administrator check asks polkit; without it only the passcode can unlock.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "polkitd, pkexec")
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n ${CPACK_PACKAGE_DESCRIPTION}")

set(CPACK_DEBIAN_AUTOSTART_PACKAGE_NAME "corva-agent-autostart")
set(CPACK_DEBIAN_AUTOSTART_PACKAGE_ARCHITECTURE "all")
set(CPACK_DEBIAN_AUTOSTART_PACKAGE_DEPENDS "corva-agent (= ${corva_deb_version})")
set(CPACK_DEBIAN_AUTOSTART_DESCRIPTION
    "Starts the Corvane agent for every user at login\n \
A system-wide autostart entry for organisations that run the agent on every account of a \
computer. While it is installed the agent writes no per-user autostart entry.")

include(CPack)
