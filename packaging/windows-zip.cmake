# What the Windows program needs beside it: the Qt libraries and plugins, the compiler's runtime
# libraries, the licence and a read-me. Included from packaging/packaging.cmake.

# Installs a text file as Notepad reads it whole: UTF-8 with a byte order mark, and CRLF line ends.
# The source may carry a byte order mark already; with CONFIGURE its @VARIABLES@ are filled in.
function(talvero_notepad_text source name)
    cmake_parse_arguments(PARSE_ARGV 2 arg "CONFIGURE" "" "")
    file(READ ${source} text)
    string(ASCII 239 187 191 bom) # EF BB BF
    string(FIND "${text}" "${bom}" bom_at)
    if(bom_at EQUAL 0)
        string(SUBSTRING "${text}" 3 -1 text)
    endif()
    if(arg_CONFIGURE)
        string(CONFIGURE "${text}" text @ONLY)
    endif()
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    set(converted ${CMAKE_BINARY_DIR}/notepad/${name})
    file(WRITE ${converted} "${bom}${text}")
    install(FILES ${converted} DESTINATION .)
endfunction()

if(CMAKE_CROSSCOMPILING)
    # windeployqt runs on Windows only, so a cross-build names what the program loads itself.
    # Each copied library is stripped where the program is (cmake --install --strip, and CPack):
    # they come with their debug sections, three times their size.
    set(talvero_copied "")
    install(FILES $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Widgets>
            DESTINATION ${CMAKE_INSTALL_BINDIR})
    foreach(library Qt6::Core Qt6::Gui Qt6::Widgets)
        list(APPEND talvero_copied "${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${library}>")
    endforeach()
    set(talvero_plugins
        platforms Qt6::QWindowsIntegrationPlugin
        styles Qt6::QWindowsVistaStylePlugin
        iconengines Qt6::QSvgIconPlugin
        imageformats Qt6::QSvgPlugin)
    while(talvero_plugins)
        list(POP_FRONT talvero_plugins folder plugin)
        if(TARGET ${plugin})
            install(FILES $<TARGET_FILE:${plugin}> DESTINATION ${CMAKE_INSTALL_BINDIR}/${folder})
            list(APPEND talvero_copied
                 "${CMAKE_INSTALL_BINDIR}/${folder}/$<TARGET_FILE_NAME:${plugin}>")
        endif()
    endwhile()
    # The compiler's own runtime libraries, which windeployqt would otherwise have copied.
    foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                        OUTPUT_VARIABLE runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${runtime_path}" OR NOT EXISTS "${runtime_path}")
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${runtime} is")
        endif()
        install(FILES ${runtime_path} DESTINATION ${CMAKE_INSTALL_BINDIR})
        list(APPEND talvero_copied "${CMAKE_INSTALL_BINDIR}/${runtime}")
    endforeach()
    if(NOT CMAKE_STRIP)
        message(FATAL_ERROR "No strip program for ${CMAKE_CXX_COMPILER}: the ZIP would hold the "
                            "libraries' debug sections")
    endif()
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            foreach(library ${talvero_copied})
                execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${library}\"
                                COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()")
    # The licence Qt and the runtime libraries come under, as Debian keeps it.
    foreach(licence LGPL-3 GPL-3)
        if(EXISTS /usr/share/common-licenses/${licence})
            set(shipped_name ${licence}.txt)
            if(licence STREQUAL LGPL-3)
                set(shipped_name Qt-LGPL-3.txt)
            endif()
            talvero_notepad_text(/usr/share/common-licenses/${licence} ${shipped_name})
        endif()
    endforeach()
else()
    # Copies the Qt libraries and plugins (the SVG icon engine among them) beside the program.
    # Qt 6.5 renamed the argument that receives the script's name.
    if(Qt6_VERSION VERSION_LESS 6.5)
        qt_generate_deploy_app_script(TARGET ${TALVERO_PROGRAM} FILENAME_VARIABLE talvero_deploy
                                      NO_UNSUPPORTED_PLATFORM_ERROR)
    else()
        qt_generate_deploy_app_script(TARGET ${TALVERO_PROGRAM} OUTPUT_SCRIPT talvero_deploy
                                      NO_UNSUPPORTED_PLATFORM_ERROR)
    endif()
    install(SCRIPT ${talvero_deploy})
endif()

# The source of the Qt in the ZIP, as the licence asks. scripts/windows-qt/build makes Qt from
# Debian's qt6-base source package and records its version in the Qt folder; the ZIP then names
# that package and carries the script that built it. Any other Qt is named by its upstream archive.
get_filename_component(talvero_qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
set(talvero_qt_record ${talvero_qt_prefix}/qt6-base-debian-version)
if(EXISTS ${talvero_qt_record})
    file(STRINGS ${talvero_qt_record} qt_debian_version LIMIT_COUNT 1)
    string(REGEX REPLACE "-[^-]*$" "" qt_debian_upstream "${qt_debian_version}")
    string(REPLACE "+" "%2B" qt_debian_version_in_url "${qt_debian_version}")
    install(PROGRAMS scripts/windows-qt/build DESTINATION qt-build RENAME build-qt.sh)
    install(FILES scripts/windows-qt/mingw-w64.cmake DESTINATION qt-build)
    set(TALVERO_QT_BUILD_FILES
        "qt-build\\                 Qt をビルドしたスクリプト（下の「Qt について」）\n")
    set(TALVERO_QT_NOTICE "\
Qt について
-----------
このプログラムは Qt ${Qt6_VERSION} を GNU LGPL バージョン 3 のもとで使用しています。
同梱の Qt（*.dll と platforms\\ などのプラグイン）は、Debian のソースパッケージ
qt6-base ${qt_debian_version} の元のソース qt6-base_${qt_debian_upstream}.orig.tar.xz から、
Debian のパッチは当てずに、qt-build\\ のスクリプト build-qt.sh で MinGW-w64 を使って
ビルドしたものです。そのソースは次のどちらからも入手できます。

  apt-get source qt6-base=${qt_debian_version}      （Debian で deb-src を有効にして）
  https://snapshot.debian.org/package/qt6-base/${qt_debian_version_in_url}/

同じようにビルドするには、qt6-base-dev ${qt_debian_version} の入った Debian で、
qt-build\\ フォルダーの「bash build-qt.sh 作業フォルダー」を root として実行します。
")
else()
    set(TALVERO_QT_BUILD_FILES "")
    set(TALVERO_QT_NOTICE "\
Qt は GNU LGPL バージョン 3 のもとで使用しています。Qt のソースコードは
https://download.qt.io/archive/qt/${Qt6_VERSION_MAJOR}.${Qt6_VERSION_MINOR}/${Qt6_VERSION}/ \
から入手できます。
")
endif()
talvero_notepad_text(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt README.txt CONFIGURE)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    talvero_notepad_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
endif()
