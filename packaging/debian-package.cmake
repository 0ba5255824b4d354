# The manual page, the machine-readable copyright file and the changelog of a Debian package,
# written from the facts at the top of CMakeLists.txt and from LICENSE. Included from
# packaging/packaging.cmake on Linux.

configure_file(data/manpage.1.in ${talvero_generated}/${TALVERO_PROGRAM}.1 @ONLY)

# The Debian changelog of a native package, dated from the release date (RFC 5322 form).
string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" date "${TALVERO_RELEASE_DATE}")
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})
# Days since 1970-01-01 of a Gregorian date, counted from March (H. Hinnant's days_from_civil).
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
endif()
math(EXPR era "${year} / 400")
math(EXPR yearOfEra "${year} - ${era} * 400")
math(EXPR dayOfYear "(153 * ((${month} + 9) % 12) + 2) / 5 + ${day} - 1")
math(EXPR dayOfEra "${yearOfEra} * 365 + ${yearOfEra} / 4 - ${yearOfEra} / 100 + ${dayOfYear}")
math(EXPR epoch "(${era} * 146097 + ${dayOfEra} - 719468) * 86400")
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
set(sourceDateEpoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP TALVERO_RELEASE_DATE_RFC5322 "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(sourceDateEpoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
else()
    set(ENV{SOURCE_DATE_EPOCH} "${sourceDateEpoch}")
endif()
# A changelog entry wraps at 80 columns, its continuation lines indented under the first.
string(REPLACE " " ";" words "${TALVERO_RELEASE_NOTES}")
set(line "")
set(TALVERO_RELEASE_NOTES_WRAPPED "")
foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line STREQUAL "")
        set(line "${word}")
    elseif(length GREATER 74)
        string(APPEND TALVERO_RELEASE_NOTES_WRAPPED "${line}\n    ")
        set(line "${word}")
    else()
        string(APPEND line " ${word}")
    endif()
endforeach()
string(APPEND TALVERO_RELEASE_NOTES_WRAPPED "${line}")
configure_file(data/changelog.in ${talvero_generated}/changelog @ONLY)

# The machine-readable copyright file, whose licence text is that of LICENSE.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
file(READ LICENSE licence)
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX MATCH "\nCopyright \\(c\\) ([^\n]+)" copyright "${licence}")
set(TALVERO_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " TALVERO_LICENCE_TEXT "${licence}")
configure_file(data/copyright.in ${talvero_generated}/copyright @ONLY)

# Debian wants the manual page and the changelog compressed, at the best level and without a
# time stamp.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
foreach(file ${TALVERO_PROGRAM}.1 changelog)
    add_custom_command(OUTPUT ${talvero_generated}/${file}.gz
                       COMMAND ${GZIP_EXECUTABLE} -9nkf ${file}
                       DEPENDS ${talvero_generated}/${file}
                       WORKING_DIRECTORY ${talvero_generated} VERBATIM)
endforeach()
add_custom_target(talvero_compressed_docs ALL
                  DEPENDS ${talvero_generated}/${TALVERO_PROGRAM}.1.gz
                          ${talvero_generated}/changelog.gz)
install(FILES ${talvero_generated}/${TALVERO_PROGRAM}.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${talvero_generated}/copyright ${talvero_generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TALVERO_PROGRAM})
