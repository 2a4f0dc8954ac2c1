# The Wayland idle-notification protocols, generated at build time from Debian's
# wayland-protocols and plasma-wayland-protocols packages by wayland-scanner.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_package(PlasmaWaylandProtocols REQUIRED)
if(NOT WAYLAND_SCANNER OR NOT WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-scanner and wayland-protocols are needed (tools/install-deps.sh)")
endif()

set(corva_wayland_out ${CMAKE_CURRENT_BINARY_DIR}/wayland)
file(MAKE_DIRECTORY ${corva_wayland_out})
function(corva_wayland_protocol xml base)
  set(header ${corva_wayland_out}/${base}-client-protocol.h)
  set(code ${corva_wayland_out}/${base}-protocol.c)
  add_custom_command(OUTPUT ${header} ${code}
                     COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
                     COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
                     DEPENDS ${xml} VERBATIM)
  target_sources(corva_wayland_protocols PRIVATE ${header} ${code})
endfunction()

# A library of its own in this folder: CMake runs a custom command only for targets of the
# folder that declares it.
add_library(corva_wayland_protocols STATIC)
target_include_directories(corva_wayland_protocols PUBLIC ${corva_wayland_out})
target_link_libraries(corva_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)

corva_wayland_protocol(${WAYLAND_PROTOCOLS_DIR}/staging/ext-idle-notify/ext-idle-notify-v1.xml
                       ext-idle-notify-v1)
corva_wayland_protocol(${PLASMA_WAYLAND_PROTOCOLS_DIR}/idle.xml kde-idle)
target_link_libraries(corva_platform PRIVATE corva_wayland_protocols)
