# Installing and `make package`: the program, its manual page (version from the
# project, compressed), the README with an example control file, and the copyright and
# the changelog.
include(GNUInstallDirs)

set(GLYPHER_MAINTAINER "glypher developers <glypher@example.org>"
    CACHE STRING "Maintainer of the Debian package: a name and an address")

install(TARGETS glypher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND CMAKE_OBJCOPY)
  # As Debian's dh_strip does: the compilers' notes (.comment) are no part of the program.
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/glypher\")")
endif()

if(UNIX)
  find_program(GLYPHER_GZIP gzip REQUIRED)
  # gzip -n: no name or time stamp, so that the same page compresses to the same bytes.
  function(glypher_compressed source output)
    get_filename_component(name ${source} NAME)
    configure_file(${source} ${CMAKE_BINARY_DIR}/packaging/${name} @ONLY)
    add_custom_command(OUTPUT ${output}
      COMMAND ${GLYPHER_GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/${name} > ${output}
      DEPENDS ${CMAKE_BINARY_DIR}/packaging/${name}
      VERBATIM)
  endfunction()

  set(manual_page ${CMAKE_BINARY_DIR}/packaging/glypher.1.gz)
  set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  glypher_compressed(${CMAKE_SOURCE_DIR}/doc/glypher.1 ${manual_page})
  glypher_compressed(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog})
  add_custom_target(glypher_documents ALL DEPENDS ${manual_page} ${changelog})

  install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The README for the user of the installed program: the parts about the source tree
  # (make targets, demo/, the pictures) left out, its own quick start put in.
  set(installed_readme ${CMAKE_BINARY_DIR}/packaging/README.md)
  file(READ ${CMAKE_SOURCE_DIR}/README.md readme)
  while(TRUE)
    string(FIND "${readme}" "<!-- source-only -->\n" start)
    string(FIND "${readme}" "<!-- /source-only -->\n" stop)
    if(start EQUAL -1 OR stop LESS start)
      break()
    endif()
    string(SUBSTRING "${readme}" 0 ${start} before)
    math(EXPR after_start "${stop} + 22")
    string(SUBSTRING "${readme}" ${after_start} -1 after)
    set(readme "${before}${after}")
  endwhile()
  string(REPLACE "<!-- installed-only\n" "" readme "${readme}")
  string(REPLACE "installed-only -->\n" "" readme "${readme}")
  file(WRITE ${installed_readme} "${readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${changelog} ${installed_readme}
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # A control file to start from, as the README's quick start uses it.
  install(FILES ${CMAKE_SOURCE_DIR}/doc/examples/glypher.ctl DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glypher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${GLYPHER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${GLYPHER_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
"glypher gives a RemoteAccess or ProBoard bulletin-board system a new
prompt character on every run. It reads the board's name, sysop,
location and current prompt character from CONFIG.RA or CONFIG.PRO,
picks the next character from the list in its control file glypher.ctl
(the one after the current one, or one chosen by the clock), writes that
one byte back and shows an 80x25 colour text screen of what it did. The
DOS world it expects (drives, a command interpreter, the colour text
screen) is provided by the program itself.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(GLYPHER_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_CROSSCOMPILING)
  # A cross-built program (cmake/linux-*.cmake) is packaged for its own architecture.
  # dpkg-shlibdeps knows only the host's libraries: the program needs the target's C
  # library of the version in the cross compiler's tree, which it was linked against.
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GLYPHER_DEBIAN_ARCHITECTURE})
  file(STRINGS ${CMAKE_FIND_ROOT_PATH}/include/features.h glibc_version
       REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
  string(REGEX REPLACE "[^;]*__GLIBC__[ \t]+([0-9]+);[^;]*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1.\\2"
         glibc_version "${glibc_version}")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${glibc_version})")
  if(NOT GLYPHER_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libstdc++6, libgcc-s1")
  endif()
elseif(GLYPHER_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
include(CPack)
