# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Tests of the Wayland backends and of Quorvel on Wayland. They run only inside
# scripts/wayland-session.sh (label "wayland", see scripts/test.d/wayland.session.sh) and
# skip elsewhere.
target_sources(quorvel_testsupport PRIVATE support/Wayland.cpp support/Wayland.h
    support/GnomeSession.cpp support/GnomeSession.h)
target_link_libraries(quorvel_testsupport PUBLIC quorvel_platform_wayland)

qt_add_executable(quorvel-test-clipboard-owner support/clipboard_owner.cpp)
target_link_libraries(quorvel-test-clipboard-owner PRIVATE quorvel_platform_wayland)
set_target_properties(quorvel-test-clipboard-owner PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

function(quorvel_wayland_test name)
    qt_add_executable(${name} integration/${name}.cpp)
    target_link_libraries(${name} PRIVATE quorvel_testsupport quorvel_session)
    add_dependencies(${name} quorvel-test-clipboard-owner)
    add_test(NAME wayland.${name} COMMAND ${name})
    set_tests_properties(wayland.${name} PROPERTIES LABELS wayland TIMEOUT 300
        FIXTURES_REQUIRED installed RUN_SERIAL TRUE)
endfunction()

quorvel_wayland_test(tst_wayland_pasteboard)
quorvel_wayland_test(tst_wayland_keysynth)
quorvel_wayland_test(tst_wayland_shortcut)
quorvel_wayland_test(tst_wayland_workspace)
quorvel_wayland_test(tst_wayland_session)
quorvel_wayland_test(tst_wayland_e2e)
# The shortcut where the portal is advertised and does not bind, in a sway session of its own
# with KDE's portal backend (QUORVEL_SWAY_PORTALS=kde, see scripts/test.d/wayland.session.sh).
add_test(NAME portal-fallback.tst_wayland_e2e
    COMMAND tst_wayland_e2e shortcutFallsBackToTheBoundCommand)
set_tests_properties(portal-fallback.tst_wayland_e2e PROPERTIES LABELS portal-fallback
    TIMEOUT 300 FIXTURES_REQUIRED installed RUN_SERIAL TRUE)

# Quorvel on a headless GNOME Shell (scripts/gnome-session.sh, see scripts/test.d/
# gnome.session.sh): label "gnome"; once more, set up only, with KDE's portal backend beside
# GNOME's (label "gnome-kde-portal").
qt_add_executable(tst_gnome_e2e integration/tst_gnome_e2e.cpp)
target_link_libraries(tst_gnome_e2e PRIVATE quorvel_testsupport quorvel_session)
add_test(NAME gnome.tst_gnome_e2e COMMAND tst_gnome_e2e)
set_tests_properties(gnome.tst_gnome_e2e PROPERTIES LABELS gnome TIMEOUT 300
    FIXTURES_REQUIRED installed RUN_SERIAL TRUE)
add_test(NAME gnome-kde-portal.tst_gnome_e2e COMMAND tst_gnome_e2e "setUpInGnome:gedit (GTK 3)")
set_tests_properties(gnome-kde-portal.tst_gnome_e2e PROPERTIES LABELS gnome-kde-portal
    TIMEOUT 300 FIXTURES_REQUIRED installed RUN_SERIAL TRUE)
