# Installs the build into a scratch prefix and checks that the desktop gets what the agent
# needs besides the program. Run as:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=lib/... -DNM=nm -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(app tech.veldmark.corvane.agent)
foreach(f bin/corva-agent
          ${LIBDIR}/corva-agent/libcorva_views.so
          share/applications/${app}.desktop
          share/icons/hicolor/scalable/apps/${app}.svg
          share/polkit-1/actions/${app}.policy
          share/man/man1/corva-agent.1.gz
          share/doc/corva-agent/examples/defaults.json)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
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
# The views module: where the installed program looks for it (beside its installation), an
# ordinary file, not executable; and every symbol of the agent it uses is exported by the
# installed program, or the first window would fail to load it.
set(views "${PREFIX}/${LIBDIR}/corva-agent/libcorva_views.so")
file(GLOB_RECURSE views_copies "${PREFIX}/*libcorva_views*")
list(LENGTH views_copies copies)
if(NOT copies EQUAL 1)
  message(FATAL_ERROR "the views module is installed ${copies} times: ${views_copies}")
endif()
execute_process(COMMAND stat -c %a "${views}" OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT mode STREQUAL "644")
  message(FATAL_ERROR "the views module has mode ${mode}, not 644")
endif()
execute_process(COMMAND ${NM} -D --undefined-only --format=posix "${views}" OUTPUT_VARIABLE used)
execute_process(COMMAND ${NM} -D --defined-only --format=posix "${PREFIX}/bin/corva-agent"
                OUTPUT_VARIABLE exported)
string(REGEX MATCHALL "[^\n ]*5corva[^\n ]*" used "${used}")
if(NOT used)
  message(FATAL_ERROR "the views module uses none of the program's symbols")
endif()
foreach(sym IN LISTS used)
  string(FIND "${exported}" "${sym} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the installed program does not export ${sym}, which the views use")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
