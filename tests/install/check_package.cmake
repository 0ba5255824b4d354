# Builds the Debian package with cpack, as a user would, and runs lintian on it. Any error fails,
# and so does any warning: the README's packaging section explains each one that is accepted,
# and this check suppresses exactly those (none today).
if(NOT LINTIAN)
    message("lintian is not installed: the package is not checked (apt-get install lintian)")
    return()
endif()

file(REMOVE_RECURSE ${OUTPUT_DIR})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake
                        -B ${OUTPUT_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB package ${OUTPUT_DIR}/*.deb)
if(NOT result EQUAL 0 OR NOT package)
    message(FATAL_ERROR "cpack made no package (${result}):\n${output}")
endif()

# lintian's exit status says whether it found an error or a warning. Its standard error only
# holds notes about how it runs (for example that it runs as root).
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --tag-display-limit 0 ${package}
                RESULT_VARIABLE result OUTPUT_VARIABLE findings ERROR_VARIABLE notes)
message("${package}: ${findings}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian found errors or warnings (${result}):\n${notes}")
endif()
