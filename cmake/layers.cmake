# Reads the table of layers (src/layers.txt): sets `out` to the layer names,
# lowest first, KAL_LAYER_<name> to each layer's folders, and
# KAL_HEADERS_<name> to the library headers reserved to a layer, and
# KAL_ONLY_<name> to the layers below it that a layer may include, where the
# table narrows them.
function(kal_read_layers table out)
  file(STRINGS ${table} lines REGEX "^[a-z]")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields name)
    if(name STREQUAL "headers")
      list(POP_FRONT fields owner)
      set(KAL_HEADERS_${owner} ${fields} PARENT_SCOPE)
      continue()
    endif()
    if(name STREQUAL "includes")
      list(POP_FRONT fields owner)
      set(KAL_ONLY_${owner} ${fields} PARENT_SCOPE)
      continue()
    endif()
    list(APPEND names ${name})
    set(KAL_LAYER_${name} ${fields} PARENT_SCOPE)
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
endfunction()
