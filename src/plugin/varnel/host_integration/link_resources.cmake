# Lays out the plug-in's resource folder in the build tree: every entry of the built style folder,
# the language files and the scrambled shaders, linked (not copied) so that a rebuild shows at once.
#   cmake -DSTYLE=<dir> -DRESOURCES=<dir> -DOUT=<dir> -P link_resources.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB entries RELATIVE ${STYLE} ${STYLE}/*)
foreach(entry ${entries})
  if(entry MATCHES "^CMakeFiles$|\\.cmake$")
    continue()
  endif()
  file(CREATE_LINK ${STYLE}/${entry} ${OUT}/${entry} SYMBOLIC)
endforeach()
foreach(entry lng filters)
  file(CREATE_LINK ${RESOURCES}/${entry} ${OUT}/${entry} SYMBOLIC)
endforeach()
