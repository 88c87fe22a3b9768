# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Quorvel's translations: one Qt Linguist file per language in resources/translations, made
# from every text of the program's sources (the core's C++, the views' QML, the backends'),
# compiled to .qm files that are installed in share/quorvel/translations.
#
#   ninja update_translations   brings the .ts files up to date with the sources (new texts
#                               arrive unfinished, texts gone from the sources leave)
#
# quorvel_en.ts holds only the texts with plural forms (%n): English needs its own file for
# them, and so that a user whose languages are "en:de" gets English, not German.
# unit.translations (tests/CMakeLists.txt) fails while any text has no German translation.

find_package(Qt6 6.4 REQUIRED COMPONENTS LinguistTools)

set(QUORVEL_TS_DIR ${CMAKE_SOURCE_DIR}/resources/translations)
set(QUORVEL_TS_FILES ${QUORVEL_TS_DIR}/quorvel_de.ts)
set(QUORVEL_TS_PLURALS ${QUORVEL_TS_DIR}/quorvel_en.ts)
set(QUORVEL_QM_DIR ${CMAKE_BINARY_DIR}/translations)

# The sources of everything that ends up in the program, from the targets themselves, so that
# a file added to a target is read without being listed here as well. Written one a line for
# lupdate's @file argument.
set(translated_targets quorvel_core quorvel_views quorvel_session quorvel
    quorvel_platform_atspi quorvel_platform_desktop quorvel_platform_http quorvel_platform_keyring
    quorvel_platform_qt quorvel_platform_tray quorvel_platform_wayland quorvel_platform_x11)
set(translated_sources)
foreach(target ${translated_targets})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h|qml)$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source ${dir}/${source})
        endif()
        if(source MATCHES "^${CMAKE_SOURCE_DIR}/src/")
            list(APPEND translated_sources ${source})
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES translated_sources)
list(SORT translated_sources)
string(REPLACE ";" "\n" sources_text "${translated_sources}")
set(QUORVEL_TS_SOURCE_LIST ${QUORVEL_QM_DIR}/sources.lst)
file(GENERATE OUTPUT ${QUORVEL_TS_SOURCE_LIST} CONTENT "${sources_text}\n")

# No source locations in the files: line numbers would change with every edit of the code,
# and every such change would be a conflict between branches that add texts.
set(QUORVEL_LUPDATE_OPTIONS -silent -locations none -no-obsolete -I ${CMAKE_SOURCE_DIR}/src)
add_custom_target(update_translations
    COMMAND Qt6::lupdate ${QUORVEL_LUPDATE_OPTIONS}
            @${QUORVEL_TS_SOURCE_LIST} -ts ${QUORVEL_TS_FILES}
    COMMAND Qt6::lupdate ${QUORVEL_LUPDATE_OPTIONS} -pluralonly
            @${QUORVEL_TS_SOURCE_LIST} -ts ${QUORVEL_TS_PLURALS}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Updating the translations from the sources"
    VERBATIM)

set_source_files_properties(${QUORVEL_TS_FILES} ${QUORVEL_TS_PLURALS}
    PROPERTIES OUTPUT_LOCATION ${QUORVEL_QM_DIR})
qt_add_lrelease(quorvel TS_FILES ${QUORVEL_TS_FILES} ${QUORVEL_TS_PLURALS}
    QM_FILES_OUTPUT_VARIABLE quorvel_qm_files OPTIONS -silent)
install(FILES ${quorvel_qm_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvel/translations)
