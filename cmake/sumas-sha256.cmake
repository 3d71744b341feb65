# Writes SHA256SUMS in the folder it runs in: one "SUMA  NOMBRE" line for each file of ARCHIVOS
# (a ;-list of names in that folder), as sha256sum writes them, so that `sha256sum -c` and
# PowerShell's Get-FileHash can check what was handed out.
#   cmake -DARCHIVOS="a.msi;b.zip" -P sumas-sha256.cmake
set(lineas "")
foreach(archivo IN LISTS ARCHIVOS)
  file(SHA256 ${archivo} suma)
  get_filename_component(nombre ${archivo} NAME)
  string(APPEND lineas "${suma}  ${nombre}\n")
endforeach()
file(WRITE SHA256SUMS "${lineas}")
