# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DINPUT=docs/guide.md -DOUTPUT=guide.md -DFOLDER=docs -DPAGES=URL -P InstalledDoc.cmake
# Writes a Markdown page of the source tree for installing alone: each link to another file of
# the tree (FOLDER is the page's folder in it) becomes a link to that file on the project's
# pages at URL, which has them all; links to the web and within the page stay.
cmake_minimum_required(VERSION 3.25)
file(READ ${INPUT} Text)
set(Done "")
while(Text MATCHES "\\]\\(([^)#:]+)([^)]*)\\)")
  set(Target "${CMAKE_MATCH_1}")
  set(Anchor "${CMAKE_MATCH_2}")
  string(FIND "${Text}" "](${Target}${Anchor})" At)
  string(LENGTH "](${Target}${Anchor})" Length)
  if(FOLDER)
    set(Path "${FOLDER}/${Target}")
  else()
    set(Path "${Target}")
  endif()
  cmake_path(NORMAL_PATH Path)
  string(SUBSTRING "${Text}" 0 ${At} Before)
  math(EXPR After "${At} + ${Length}")
  string(SUBSTRING "${Text}" ${After} -1 Text)
  string(APPEND Done "${Before}](${PAGES}/${Path}${Anchor})")
endwhile()
file(WRITE ${OUTPUT} "${Done}${Text}")
