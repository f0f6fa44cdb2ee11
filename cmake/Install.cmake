# What `cmake --install` puts under the prefix: the programs in bin/, their
# read-only files in share/tolmaset/ (found there as ../share/tolmaset from
# the executable, so both paths stay as they are), the udev rule, the desktop
# entry, icon and AppStream metadata, manual pages and bash completion.
# No portable marker: an installed copy writes to the per-user data folder.

set(TOLMASET_APP_ID org.tolmaset.TolmaSet)
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

set(TOLMASET_PROGRAMS tolmaset-cli tolmaset-sim)
if(TARGET tolmaset)
  list(APPEND TOLMASET_PROGRAMS tolmaset)
endif()
install(TARGETS ${TOLMASET_PROGRAMS} RUNTIME DESTINATION bin)

install(FILES ${PACKAGING_DIR}/English.lng DESTINATION share/tolmaset)
if(TONE_SAMPLES)
  install(FILES ${TONE_SAMPLES} DESTINATION share/tolmaset)
endif()

# Under the prefix, not /etc: rules in /etc are the administrator's own.
install(FILES ${PACKAGING_DIR}/udev/99-tolmaset-ftdi.rules DESTINATION lib/udev/rules.d)

if(TARGET tolmaset)
  install(FILES ${PACKAGING_DIR}/${TOLMASET_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${PACKAGING_DIR}/${TOLMASET_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  install(DIRECTORY ${PACKAGING_DIR}/icons/hicolor DESTINATION share/icons)
endif()

install(FILES ${PACKAGING_DIR}/bash-completion/tolmaset-cli DESTINATION share/bash-completion/completions)

# Manual pages: each program's --help set into a hand-written page, so the
# page cannot drift from the program. Compressed as Debian wants them.
set(MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(MAN_PAGES)
foreach(program ${TOLMASET_PROGRAMS})
  set(page ${MAN_DIR}/${program}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MAN_DIR}
    # A sanitizer build's programs must not fail the build over Qt's
    # process-lifetime allocations.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            sh ${CMAKE_SOURCE_DIR}/tools/make-man.sh $<TARGET_FILE:${program}>
            ${PACKAGING_DIR}/man/${program}.1.in ${PROJECT_VERSION} ${page}
    COMMAND gzip -9nkf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/tools/make-man.sh ${PACKAGING_DIR}/man/${program}.1.in
    VERBATIM)
  list(APPEND MAN_PAGES ${page})
  install(FILES ${page}.gz DESTINATION share/man/man1)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})
