# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later

# The Wayland backends, a library of their own. Protocol code is generated with
# wayland-scanner from Debian's protocol packages where they ship the definition, and from
# protocols/ for those no package ships.
pkg_check_modules(WAYLANDLIBS REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_SCANNER)
    find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
endif()
pkg_get_variable(PLASMA_PROTOCOLS_DIR plasma-wayland-protocols pkgdatadir)
if(NOT PLASMA_PROTOCOLS_DIR)
    set(PLASMA_PROTOCOLS_DIR /usr/share/plasma-wayland-protocols)
endif()

set(wayland_protocol_xml
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/wayland/protocols/ext-data-control-v1.xml
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/wayland/protocols/wlr-data-control-unstable-v1.xml
    ${CMAKE_CURRENT_SOURCE_DIR}/platform/wayland/protocols/virtual-keyboard-unstable-v1.xml
    ${PLASMA_PROTOCOLS_DIR}/fake-input.xml
)
set(wayland_generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/wayland)
file(MAKE_DIRECTORY ${wayland_generated_dir})
set(wayland_generated)
foreach(xml ${wayland_protocol_xml})
    get_filename_component(base ${xml} NAME_WE)
    set(header ${wayland_generated_dir}/${base}-client-protocol.h)
    set(code ${wayland_generated_dir}/${base}-protocol.c)
    add_custom_command(OUTPUT ${header}
        COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header} DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${code}
        COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code} DEPENDS ${xml} VERBATIM)
    list(APPEND wayland_generated ${header} ${code})
endforeach()
set_source_files_properties(${wayland_generated} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)

enable_language(C)
qt_add_library(quorvel_platform_wayland STATIC
    session/SessionPlatform.cpp session/SessionPlatform.h
    platform/wayland/AccessibleFrames.cpp platform/wayland/AccessibleFrames.h
    session/BackendChoice.cpp session/BackendChoice.h
    platform/wayland/DataControl.cpp platform/wayland/DataControl.h
    platform/wayland/KGlobalAccelShortcut.cpp platform/wayland/KGlobalAccelShortcut.h
    platform/wayland/KWinScripting.cpp platform/wayland/KWinScripting.h
    platform/wayland/Portal.cpp platform/wayland/Portal.h
    platform/wayland/PortalGlobalShortcut.cpp platform/wayland/PortalGlobalShortcut.h
    platform/wayland/PortalKeySynth.cpp platform/wayland/PortalKeySynth.h
    platform/wayland/SwayIpc.cpp platform/wayland/SwayIpc.h
    platform/wayland/WaylandConnection.cpp platform/wayland/WaylandConnection.h
    platform/wayland/WaylandKeySynth.cpp platform/wayland/WaylandKeySynth.h
    platform/wayland/WaylandPasteboard.cpp platform/wayland/WaylandPasteboard.h
    platform/wayland/WaylandWorkspace.cpp platform/wayland/WaylandWorkspace.h
    ${wayland_generated}
)
target_include_directories(quorvel_platform_wayland PRIVATE ${wayland_generated_dir})
target_link_libraries(quorvel_platform_wayland PUBLIC quorvel_core quorvel_platform_linux Qt6::DBus PkgConfig::WAYLANDLIBS
    PRIVATE PkgConfig::ATSPI)
