# Installs the build into a scratch prefix and checks that every file lands where desktops look.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(expected
        bin/talvero
        share/applications/${APP_ID}.desktop
        share/metainfo/${APP_ID}.metainfo.xml
        share/icons/hicolor/scalable/apps/${APP_ID}.svg)
    if(NOT EXISTS ${PREFIX}/${expected})
        message(FATAL_ERROR "missing after install: ${expected}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/${APP_ID}.desktop entry)
if(NOT entry MATCHES "Icon=${APP_ID}\n" OR NOT entry MATCHES "Exec=talvero\n")
    message(FATAL_ERROR "the desktop entry does not name the installed program and icon")
endif()
