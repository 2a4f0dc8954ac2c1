# Installs the build into a scratch prefix and checks that the desktop gets what the agent
# needs besides the program. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(app tech.veldmark.corvane.agent)
foreach(f bin/corva-agent
          share/applications/${app}.desktop
          share/icons/hicolor/scalable/apps/${app}.svg
          share/polkit-1/actions/${app}.policy
          share/man/man1/corva-agent.1.gz
          share/doc/corva-agent/examples/defaults.json)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The QML views, a module the program loads on first use.
file(GLOB_RECURSE views "${PREFIX}/lib*/corva-agent/libcorva_views.so")
if(NOT views)
  message(FATAL_ERROR "not installed: the views module libcorva_views.so")
endif()
file(READ "${PREFIX}/share/polkit-1/actions/${app}.policy" policy)
# One action per gated purpose, each asking for an administrator in all three cases.
string(REGEX MATCHALL "<allow_[a-z]+>auth_admin</allow_[a-z]+>" defaults "${policy}")
list(LENGTH defaults n)
foreach(purpose pause quit settings)
  if(NOT policy MATCHES "<action id=\"${app}.${purpose}\">")
    message(FATAL_ERROR "no polkit action ${app}.${purpose}")
  endif()
endforeach()
if(NOT n EQUAL 9)
  message(FATAL_ERROR "the polkit actions do not all ask for auth_admin")
endif()
if(NOT EXISTS "${PREFIX}/share/man/man1/corva-agent.1.gz")
  message(FATAL_ERROR "not installed: the manual page")
endif()
file(READ "${PREFIX}/share/applications/${app}.desktop" entry)
if(NOT entry MATCHES "\nExec=[^\n]*/corva-agent\n" OR NOT entry MATCHES "\nIcon=${app}\n"
   OR NOT entry MATCHES "\nStartupWMClass=Corvane\n")
  message(FATAL_ERROR "the desktop entry does not start the agent with its icon")
endif()
file(REMOVE_RECURSE "${PREFIX}")
