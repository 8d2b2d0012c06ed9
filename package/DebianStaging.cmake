# Run by CPack on its staging tree, after the install rules and before the .deb is made: adds
# what Debian's policy asks of a package and a plain `cmake --install` does not need.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${root}/bin)
  message(FATAL_ERROR "DebianStaging: no staged program under ${root}")
endif()

# gzip -9n: the best compression, and no name or time stamp, so that a rebuild is identical.
function(compress file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "DebianStaging: cannot compress ${file}")
  endif()
endfunction()

set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_TALLOWIN_COPYRIGHT} ${doc}/copyright)
file(COPY_FILE ${CPACK_TALLOWIN_CHANGELOG} ${doc}/changelog.Debian)
compress(${doc}/changelog.Debian)

file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_TALLOWIN_LINTIAN_OVERRIDES} ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})

# CPack has stripped the symbols; the compiler's notes go too, as Debian's own tools do.
file(GLOB_RECURSE binaries ${root}/bin/* ${root}/lib/*.so)
foreach(binary ${binaries})
  execute_process(COMMAND ${CPACK_TALLOWIN_STRIP} --remove-section=.comment --remove-section=.note
                          ${binary} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "DebianStaging: cannot strip ${binary}")
  endif()
endforeach()

file(GLOB_RECURSE manpages ${root}/${CPACK_TALLOWIN_MANDIR}/*)
foreach(page ${manpages})
  if(NOT page MATCHES "\\.gz$")
    compress(${page})
  endif()
endforeach()

# Folders 755, files 644, programs 755, whatever the umask was when they were installed.
file(GLOB_RECURSE files LIST_DIRECTORIES true ${root}/*)
foreach(path ${files})
  if(IS_DIRECTORY ${path} OR path MATCHES "^${root}/bin/")
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()
