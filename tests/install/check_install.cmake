# Installs the build into a scratch prefix and checks that every file lands where desktops look.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(expected
        bin/${PROGRAM}
        share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml
        share/icons/hicolor/scalable/apps/${APP_ID}.svg
        share/man/man1/${PROGRAM}.1.gz
        share/doc/${PROGRAM}/copyright
        share/doc/${PROGRAM}/changelog.gz)
    if(NOT EXISTS ${PREFIX}/${expected})
        message(FATAL_ERROR "missing after install: ${expected}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/${APP_ID}.desktop entry)
if(NOT entry MATCHES "\nIcon=${APP_ID}\n" OR NOT entry MATCHES "\nExec=${PROGRAM}\n")
    message(FATAL_ERROR "the desktop entry does not name the installed program and icon")
endif()
file(READ ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml metainfo)
if(NOT metainfo MATCHES "<binary>${PROGRAM}</binary>")
    message(FATAL_ERROR "the metainfo does not name the installed program")
endif()

# A distribution's program finds its libraries in the system's places, never beside itself.
find_program(READELF readelf)
if(READELF)
    execute_process(COMMAND ${READELF} --dynamic ${PREFIX}/bin/${PROGRAM}
                    OUTPUT_VARIABLE dynamic RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "readelf failed on the installed program: ${result}")
    endif()
    if(dynamic MATCHES "\\(R(UN)?PATH\\)[^\n]*\\$ORIGIN")
        message(FATAL_ERROR "the installed program has an $ORIGIN run path:\n${dynamic}")
    endif()
endif()
