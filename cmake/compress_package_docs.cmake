# CPack pre-build script of the Debian package: in the staging tree, the manual pages are gzipped
# and the changelog and copyright file join the documentation, as Debian's policy wants them.
# gzip -n leaves out the name and time stamp, so that every build gives the same bytes.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")

file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_ZELVORA_CHANGELOG}" "${doc}/changelog")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on the changelog")
endif()
file(COPY_FILE "${CPACK_ZELVORA_COPYRIGHT}" "${doc}/copyright")
