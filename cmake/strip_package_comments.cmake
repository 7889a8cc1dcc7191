# CPack pre-build script of the Debian package: the programs in the staging tree, already
# stripped, lose the .comment section in which every compiler and library object names its
# compiler; nothing reads it, and Debian's policy leaves it out.
set(bin "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin")

if(NOT CPACK_ZELVORA_OBJCOPY)
  message(FATAL_ERROR "no objcopy was found at configure time: the .comment sections cannot be removed")
endif()
file(GLOB programs "${bin}/*")
foreach(program ${programs})
  execute_process(COMMAND "${CPACK_ZELVORA_OBJCOPY}" --remove-section=.comment "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
