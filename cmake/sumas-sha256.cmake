# Writes SHA256SUMS in the folder it runs in: one "SUMA  NOMBRE" line for each file of ARCHIVOS
# (a ;-list of names in that folder), as sha256sum writes them, so that `sha256sum -c` and
# PowerShell's Get-FileHash can check what was handed out. The lines of other files already there
# stay (the other architecture's build).
#   cmake -DARCHIVOS="a.msi;b.zip" -P sumas-sha256.cmake
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
set(nombres "")
foreach(archivo IN LISTS ARCHIVOS)
  get_filename_component(nombre ${archivo} NAME)
  list(APPEND nombres ${nombre})
endforeach()
set(lineas "")
if(EXISTS SHA256SUMS)
  file(STRINGS SHA256SUMS anteriores)
  foreach(linea IN LISTS anteriores)
    string(REGEX REPLACE "^[0-9a-f]+  " "" nombre "${linea}")
    if(NOT nombre IN_LIST nombres AND EXISTS ${nombre})
      list(APPEND lineas "${linea}")
    endif()
  endforeach()
endif()
foreach(archivo IN LISTS ARCHIVOS)
  file(SHA256 ${archivo} suma)
  get_filename_component(nombre ${archivo} NAME)
  list(APPEND lineas "${suma}  ${nombre}")
endforeach()
list(SORT lineas)
list(JOIN lineas "\n" texto)
file(WRITE SHA256SUMS "${texto}\n")
