# SPDX-License-Identifier: GPL-3.0-or-later
# The hardening of Debian's package builds, the flags dpkg-buildflags gives with its defaults:
# checked string and memory functions, stack protectors, and relocations read-only and bound at
# start. Not in the sanitizer and fuzz builds, whose own checks need none of it, nor on Windows.
# The checked functions need an optimizing build: a Debug build goes without them.
if(NOT WIN32 AND NOT METEODAT_SANITIZE AND NOT METEODAT_FUZZ)
  add_compile_options(-fstack-protector-strong
                      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
