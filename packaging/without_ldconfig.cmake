# Run by CPack after it has written the .deb. CPack's DEB generator adds a
# postinst and a postrm that run ldconfig whenever a shared object lies under
# /usr/lib, also for a private one such as /usr/lib/dorrant/libdorrant.so,
# whose directory the dynamic linker never searches. The package needs no
# maintainer script, so both are taken out and the package is built again
# from the same files, owned by root as before.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.contents")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
