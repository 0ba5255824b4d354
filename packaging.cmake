# Installation into the standard places, and packages: a .deb on Linux, a ZIP on Windows.
include(GNUInstallDirs)

set(TALVERO_APP_ID jp.talvero.DataEditor)

install(TARGETS talvero RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
    install(FILES data/${TALVERO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES data/${TALVERO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES src/resources/talvero.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${TALVERO_APP_ID}.svg)
endif()
if(WIN32)
    include(packaging-windows.cmake)
endif()

set(CPACK_PACKAGE_NAME talvero)
set(CPACK_PACKAGE_VENDOR "Talvero data editor developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save file editor for the space-fleet strategy game Talvero")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Talvero")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Talvero data editor developers")
    set(CPACK_DEBIAN_PACKAGE_SECTION games)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libqt6svg6, fonts-ipafont-gothic | fonts-noto-cjk")
endif()
include(CPack)
