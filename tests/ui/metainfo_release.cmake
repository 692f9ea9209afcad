# The software centre shows the newest release the AppStream data lists (the
# first one) as the installed version: it must be the VERSION being built, so
# a new VERSION needs its release entry with its date.
#   cmake -DMETAINFO=FILE -DVERSION=X.Y -P metainfo_release.cmake
file(READ "${METAINFO}" text)
string(REGEX MATCH "<release version=\"([^\"]*)\"" found "${text}")
if(NOT found)
    message(FATAL_ERROR "${METAINFO} lists no release")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "${METAINFO}: the newest release is ${CMAKE_MATCH_1}, the project builds ${VERSION}")
endif()
