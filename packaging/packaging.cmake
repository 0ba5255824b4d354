# Installation into the standard places, and packages: a .deb on Linux, a ZIP on Windows.
include(GNUInstallDirs)
if(WIN32)
    # A portable Windows program keeps its DLLs beside it, at the top of its folder.
    set(CMAKE_INSTALL_BINDIR .)
endif()

# The desktop entry and the metainfo, written from the facts at the top of CMakeLists.txt.
set(talvero_generated ${PROJECT_BINARY_DIR}/data)
configure_file(data/desktop-entry.desktop.in ${talvero_generated}/${TALVERO_APP_ID}.desktop @ONLY)
configure_file(data/metainfo.xml.in ${talvero_generated}/${TALVERO_APP_ID}.metainfo.xml @ONLY)

install(TARGETS ${TALVERO_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET talvero-list-folder)
    install(TARGETS talvero-list-folder
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}/${TALVERO_HELPER_FOLDER})
endif()
if(UNIX AND NOT APPLE)
    install(FILES ${talvero_generated}/${TALVERO_APP_ID}.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${talvero_generated}/${TALVERO_APP_ID}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES src/resources/talvero.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
            RENAME ${TALVERO_APP_ID}.svg)

    # The manual page, and the copyright file and changelog that Debian wants of every package.
    include(packaging/debian-package.cmake)
endif()
if(WIN32)
    include(packaging/windows-zip.cmake)
endif()

set(CPACK_PACKAGE_NAME ${TALVERO_PROGRAM})
set(CPACK_PACKAGE_VENDOR ${TALVERO_DEVELOPERS})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Save file editor for the space-fleet strategy game Talvero")
set(CPACK_PACKAGE_DESCRIPTION "\
An editor for the save files of the Japanese space-fleet strategy game Talvero.
Pick a save, see the chapter it was made in, and change the commander roster,
the war funds, the 150 stock-ship slots and the eight weapons-technology
levels. The values are written back into the same file, in place: no other
byte of the file changes, and the file is saved only if it is still as it was
read.

The program's windows and messages are in Japanese. The game itself is not
included.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Talvero")
set(CPACK_STRIP_FILES ON)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    # One top folder, named after the program and its version, holds everything.
    set(CPACK_PACKAGE_FILE_NAME ${TALVERO_PROGRAM}-${PROJECT_VERSION})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALVERO_DEVELOPERS} <${TALVERO_CONTACT}>")
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # dpkg-shlibdeps adds the libraries the program links to; Qt loads the SVG icon engine as a
    # plugin, and the windows need a Japanese font.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-ipafont-gothic | fonts-noto-cjk")
endif()
include(CPack)
