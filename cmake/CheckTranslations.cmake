# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Fails while a text of the sources has no translation: runs lupdate on a copy of each .ts
# file (the tracked files stay as they are) and counts what it leaves unfinished.
#
# cmake -DLUPDATE=... -DSOURCES=sources.lst -DWORK=dir -DTS_FILES="a.ts;b.ts" -P CheckTranslations.cmake
# The language of each file comes from its name (quorvel_de.ts: de).

file(MAKE_DIRECTORY ${WORK})
set(failed FALSE)
foreach(ts ${TS_FILES})
    get_filename_component(name ${ts} NAME)
    string(REGEX REPLACE "^quorvel_([a-z]+)\\.ts$" "\\1" language ${name})
    set(copy ${WORK}/${name})
    configure_file(${ts} ${copy} COPYONLY)
    set(options)
    if(language STREQUAL "en")
        set(options -pluralonly)
    endif()
    execute_process(
        COMMAND ${LUPDATE} -silent -locations none -no-obsolete -target-language ${language}
                ${options} @${SOURCES} -ts ${copy}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "lupdate failed on ${name}")
        set(failed TRUE)
        continue()
    endif()
    file(READ ${copy} content)
    string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?(<extracomment>[^<]*</extracomment>[^<]*)?<translation type=\"unfinished\"" unfinished "${content}")
    list(LENGTH unfinished count)
    if(count GREATER 0)
        set(failed TRUE)
        message("${name}: ${count} text(s) without a translation (run 'ninja update_translations' and translate them):")
        foreach(entry ${unfinished})
            string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" text "${entry}")
            message("    ${text}")
        endforeach()
    else()
        message("${name}: every text translated")
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "Translations are not complete")
endif()
