# Reads the table of layers (src/layers.txt): sets `out` to the layer names,
# lowest first, and KAL_LAYER_<name> to each layer's folders.
function(kal_read_layers table out)
  file(STRINGS ${table} lines REGEX "^[a-z]")
  set(names "")
  foreach(line ${lines})
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields name)
    list(APPEND names ${name})
    set(KAL_LAYER_${name} ${fields} PARENT_SCOPE)
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
endfunction()
