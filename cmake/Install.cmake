# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Everything installed beside the two programs: the desktop entry and its autostart twin, the
# D-Bus activation file, the systemd user unit, the icons, the AppStream metainfo and the man
# pages; and an uninstall target that removes what install_manifest.txt lists.
#
# Files that name the installed programs are written at install time, so `cmake --install
# --prefix DIR` and DESTDIR are honoured; the prefix is made absolute first, since a launcher,
# the session bus and the desktop's autostart run them from anywhere.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(HELP2MAN help2man REQUIRED)

set(resources ${CMAKE_SOURCE_DIR}/resources)
set(generated ${CMAKE_BINARY_DIR}/install-files)
file(MAKE_DIRECTORY ${generated})

# --- Icons: the application icon as SVG and at the raster sizes launchers ask for, and the
# monochrome tray icon that panels tint.
set(icon_pngs)
foreach(size 48 128)
    set(png ${generated}/quorvel-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${resources}/logo.svg
        DEPENDS ${resources}/logo.svg VERBATIM)
    list(APPEND icon_pngs ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME quorvel.png)
endforeach()
install(FILES ${resources}/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME quorvel.svg)
install(FILES ${resources}/quorvel-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# --- Man pages, from each program's --help, so they never fall behind it; in English whatever
# the language of the build.
set(man_pages)
foreach(program quorvel quorvel-server)
    set(page ${generated}/${program}.1)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE --unset=LC_MESSAGES LC_ALL=C.UTF-8
                LANG=C.UTF-8 ${HELP2MAN} --no-info --no-discard-stderr
                --version-string=${PROJECT_VERSION}
                --include=${resources}/man/${program}.h2m
                --output=${page} $<TARGET_FILE:${program}>
        DEPENDS ${program} ${resources}/man/${program}.h2m VERBATIM)
    list(APPEND man_pages ${page})
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

add_custom_target(install_files ALL DEPENDS ${icon_pngs} ${man_pages})

install(FILES ${resources}/app.quorvel.Quorvel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- Files that name the installed programs.
# configure_file into the build tree, then file(INSTALL): it applies DESTDIR, prints the
# "Installing:" line and records the file in install_manifest.txt.
install(CODE "
    get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    set(BINDIR \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    # The FHS places /usr's configuration in /etc; any other prefix keeps its own etc/.
    if(prefix STREQUAL \"/usr\")
        set(sysconfdir /etc)
    else()
        set(sysconfdir \"\${prefix}/etc\")
    endif()
    # systemd looks for user units in <prefix>/lib/systemd/user under /usr and /usr/local,
    # and in share/systemd/user under any other prefix (~/.local among them).
    if(prefix MATCHES \"^/usr(/local)?$\")
        set(unitdir \"\${prefix}/lib/systemd/user\")
    else()
        set(unitdir \"\${prefix}/${CMAKE_INSTALL_DATADIR}/systemd/user\")
    endif()
    set(out \"${generated}/configured\")
    foreach(entry
            \"app.quorvel.Quorvel.desktop|\${prefix}/${CMAKE_INSTALL_DATADIR}/applications|app.quorvel.Quorvel.desktop\"
            \"app.quorvel.Quorvel.autostart.desktop|\${sysconfdir}/xdg/autostart|app.quorvel.Quorvel.desktop\"
            \"app.quorvel.Quorvel.service|\${prefix}/${CMAKE_INSTALL_DATADIR}/dbus-1/services|app.quorvel.Quorvel.service\"
            \"quorvel-server.service|\${unitdir}|quorvel-server.service\")
        string(REPLACE \"|\" \";\" parts \"\${entry}\")
        list(GET parts 0 source)
        list(GET parts 1 destination)
        list(GET parts 2 name)
        configure_file(\"${resources}/\${source}\" \"\${out}/\${source}/\${name}\" @ONLY)
        file(INSTALL DESTINATION \"\${destination}\" TYPE FILE FILES \"\${out}/\${source}/\${name}\")
    endforeach()
")

# --- Uninstall: removes every file the last install recorded.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
    COMMENT "Removing the files listed in install_manifest.txt" VERBATIM)
