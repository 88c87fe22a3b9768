# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The systemd user unit lands where systemd looks for it, with the installed program's path:
# share/systemd/user under a home prefix, lib/systemd/user under /usr (through DESTDIR).
# Usage: cmake -DBUILD_DIR=... -DWORK=... -P check_install.cmake

# Test sessions that share the build take turns: each starts by clearing WORK.
file(LOCK "${WORK}.lock" GUARD PROCESS TIMEOUT 120)
file(REMOVE_RECURSE "${WORK}")

function(expect_unit unit exec)
    if(NOT EXISTS "${unit}")
        message(FATAL_ERROR "no unit at ${unit}")
    endif()
    file(STRINGS "${unit}" lines REGEX "^ExecStart=")
    if(NOT lines STREQUAL "ExecStart=${exec}")
        message(FATAL_ERROR "${unit}: '${lines}', expected 'ExecStart=${exec}'")
    endif()
    message(STATUS "ok: ${unit}")
endfunction()

set(home "${WORK}/home/.local")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${home}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install into ${home} failed")
endif()
expect_unit("${home}/share/systemd/user/quorvel-server.service" "${home}/bin/quorvel-server")
if(NOT EXISTS "${home}/bin/quorvel-server")
    message(FATAL_ERROR "quorvel-server is not installed beside quorvel")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${WORK}/root"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install into DESTDIR ${WORK}/root failed")
endif()
expect_unit("${WORK}/root/usr/lib/systemd/user/quorvel-server.service" "/usr/bin/quorvel-server")
file(REMOVE_RECURSE "${WORK}")
