# The platform files that belong to the other system, as a regular expression for
# list(FILTER ... EXCLUDE): the POSIX layer and its terminal display on Windows,
# the Windows layer everywhere else.
if(WIN32)
  set(glypher_other_platform_sources
      "/platform/(posix_[a-z_]*|terminal_display[a-z_]*|fd_output[a-z_]*|drive_walk[a-z_]*|directory_reader[a-z_]*|mount_points[a-z_]*)\\.cpp$")
else()
  set(glypher_other_platform_sources "/platform/windows_[a-z_]*\\.cpp$")
endif()
