# The Debian package: cpack -G DEB in the build directory makes zelvora_<version>_<arch>.deb with
# the programs, their manual pages, the README and the nightly-run examples. Included from the
# top-level CMakeLists.txt after the install rules, which are what the package holds.

set(CPACK_PACKAGE_NAME zelvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Zelvora developers")
# The Maintainer field of the package; give your own when you build a package to hand on.
set(ZELVORA_PACKAGE_MAINTAINER "Zelvora developers <zelvora@example.org>" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${ZELVORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chronological sort of QuickBBS message bases in FrontDoor installations")
# Lines of the extended description stay below 80 columns, for 80 x 25 terminals.
set(CPACK_PACKAGE_DESCRIPTION
  "Zelvora sorts every board of a QuickBBS message base by date and time,\n\
renumbers the messages without gaps, drops deleted and (on request) old\n\
messages, packs the text file, cleans subjects and names, keeps every user's\n\
last-read pointers, warns the senders of badly dated echomail by netmail and\n\
reports to FrontDoor's log. It runs from cron or a systemd timer after the\n\
tosser, or interactively through its option menu. zelvora-check tells whether\n\
a base is sound; zelvora-demo makes a throwaway installation to try it on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zelvora_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)    # the dependencies as dpkg-shlibdeps finds them

# Debian wants a changelog and a copyright file beside the documentation, and the manual pages and
# the changelog gzipped; the first pre-build script does that in the staging tree of the package.
# The second takes the compilers' .comment sections out of the stripped programs, as Debian's own
# packaging does. The
# changelog is dated at configure time, or by SOURCE_DATE_EPOCH when that is set.
string(TIMESTAMP ZELVORA_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/compress_package_docs.cmake
                             ${CMAKE_SOURCE_DIR}/cmake/strip_package_comments.cmake)
set(CPACK_ZELVORA_OBJCOPY ${CMAKE_OBJCOPY})
set(CPACK_ZELVORA_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
set(CPACK_ZELVORA_COPYRIGHT ${CMAKE_SOURCE_DIR}/cmake/copyright)

include(CPack)
