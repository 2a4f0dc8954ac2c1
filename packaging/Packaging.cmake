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

# The program package's own first-login entry: it starts the agent for a user who has no
# entry of their own yet (a package cannot write into home folders); the agent then hides it
# for that user, so the start-at-login switch decides from the first start on. It does nothing
# while the organisation's entry above is installed.
configure_file(${CMAKE_CURRENT_LIST_DIR}/firstrun.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${CORVA_AUTOSTART_ID}-firstrun.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${CORVA_AUTOSTART_ID}-firstrun.desktop
        DESTINATION /etc/xdg/autostart COMPONENT Unspecified EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME "corva-agent")
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Unspecified autostart)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Stripped binaries; the hardening flags are set for release builds in the top CMakeLists.
set(CPACK_STRIP_FILES ON)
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
# The QML modules come from the views themselves: Qt's import scanner lists what they import
# (and what that imports in turn, such as QtQml.WorkerScript behind QtQuick) and dpkg names the
# package of each (tools/qml-deps.sh). A machine without the scanner or the modules cannot
# build a package that works.
set(CORVA_QML_DIR ${PROJECT_SOURCE_DIR}/CorvaAgent/settings/qml)
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/qml-deps.sh packages ${CORVA_QML_DIR}
                OUTPUT_VARIABLE corva_qml_packages ERROR_VARIABLE corva_qml_error
                RESULT_VARIABLE corva_qml_result OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT corva_qml_result EQUAL 0)
  message(WARNING "Packaging: the QML modules' packages are unknown (${corva_qml_error}); "
                  "install qt6-declarative-dev-tools and the modules (tools/install-deps.sh)")
  set(corva_qml_packages "qml6-module-qtquick")
endif()
string(REPLACE "\n" ", " corva_qml_packages "${corva_qml_packages}")
# libcrypto is opened when a passcode is first checked, not linked, so shlibdeps misses it too.
get_filename_component(corva_crypto_file ${OPENSSL_CRYPTO_LIBRARY} REALPATH)
execute_process(COMMAND dpkg-query -S ${corva_crypto_file} OUTPUT_VARIABLE corva_crypto_package
                ERROR_QUIET RESULT_VARIABLE corva_crypto_result)
if(corva_crypto_result EQUAL 0 AND corva_crypto_package MATCHES "^([^:, ]+)")
  set(corva_crypto_package ${CMAKE_MATCH_1})
else()
  set(corva_crypto_package "libssl3")
endif()
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS
    "qt6-qpa-plugins, ${corva_crypto_package}, ${corva_qml_packages}")
# The administrator check asks polkit; without it only the passcode can unlock. GNOME Shell
# shows tray icons (StatusNotifierItem) only with the AppIndicator extension.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS
    "polkitd, pkexec, gnome-shell-extension-appindicator")
# One string per package, synopsis first, lines under 80 columns (CPack adds the indent).
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "Corvane agent: measures how working time is spent
Lives in the desktop's tray, observes the frontmost application and its
window title, folds the observations into sessions and uploads them to the
organisation's Corvane server.")

set(CPACK_DEBIAN_AUTOSTART_PACKAGE_NAME "corva-agent-autostart")
set(CPACK_DEBIAN_AUTOSTART_PACKAGE_ARCHITECTURE "all")
set(CPACK_DEBIAN_AUTOSTART_PACKAGE_DEPENDS "corva-agent (= ${corva_deb_version})")
set(CPACK_DEBIAN_AUTOSTART_DESCRIPTION "Starts the Corvane agent for every user at login
A system-wide autostart entry for organisations that run the agent on every
account of a computer. While it is installed the agent writes no per-user
autostart entry and its settings hide the start-at-login switch.")

# What Debian asks of every package: the copyright file, a changelog (changelog.gz for a
# native version, changelog.Debian.gz with a build number), the files under /etc as
# conffiles. (The manual page is the command line's, CorvaAgent/cli/.)
if(CORVA_BUILD_NUMBER)
  set(corva_changelog changelog.Debian.gz)
else()
  set(corva_changelog changelog.gz)
endif()
foreach(corva_pkg IN ITEMS corva-agent corva-agent-autostart)
  if(corva_pkg STREQUAL "corva-agent")
    set(corva_component Unspecified)
  else()
    set(corva_component autostart)
  endif()
  set(corva_doc ${CMAKE_BINARY_DIR}/packaging/doc/${corva_pkg})
  file(MAKE_DIRECTORY ${corva_doc})
  set(CORVA_CHANGELOG_PACKAGE ${corva_pkg})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${corva_doc}/changelog @ONLY)
  execute_process(COMMAND gzip -9nf ${corva_doc}/changelog)
  file(RENAME ${corva_doc}/changelog.gz ${corva_doc}/${corva_changelog})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${corva_doc}/${corva_changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${corva_pkg}
          COMPONENT ${corva_component} EXCLUDE_FROM_ALL)
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/control-main/conffiles
     "/etc/xdg/autostart/${CORVA_AUTOSTART_ID}-firstrun.desktop\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/control-autostart/conffiles
     "/etc/xdg/autostart/${CORVA_AUTOSTART_ID}.desktop\n")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/control-main/conffiles)
set(CPACK_DEBIAN_AUTOSTART_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/packaging/control-autostart/conffiles)

include(CPack)

# Every module the views import is shipped by a package that the program package depends on,
# directly or through what that pulls in (dpkg and apt-cache on this machine, no network).
if(CORVA_BUILD_TESTS)
  add_test(NAME tst_package_qml_deps
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/qml-deps.sh check ${CORVA_QML_DIR}
                   "${CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS}")
  set_tests_properties(tst_package_qml_deps PROPERTIES LABELS install TIMEOUT 120)
endif()
