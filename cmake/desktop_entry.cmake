# Installs the desktop entry (share/applications/qorvel.desktop) with Exec naming the installed
# program by its full path. Run by `cmake --install`, which sets CMAKE_INSTALL_PREFIX; the install
# code before it sets QORVEL_DESKTOP_IN (the entry's template).
set(exec "${CMAKE_INSTALL_PREFIX}/bin/qorvel")
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
  # Quoted as the desktop-entry specification says: inside the double quotes \ " ` $ take a
  # backslash, % is doubled, and the value's own escaping then doubles every backslash.
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()
set(QORVEL_DESKTOP_EXEC "${exec}")
set(dest "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
message(STATUS "Installing: ${dest}/qorvel.desktop")
file(MAKE_DIRECTORY "${dest}")
configure_file("${QORVEL_DESKTOP_IN}" "${dest}/qorvel.desktop" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dest}/qorvel.desktop")
