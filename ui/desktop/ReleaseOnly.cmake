# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): the package
# is made from a Release build only, never from a development tree.
if(NOT CPACK_BRIMWELL_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "This build is '${CPACK_BRIMWELL_BUILD_TYPE}'; the package is made from a Release build: "
                        "./setup.sh deb")
endif()
