# cmake -P step: copies each plugin DLL (EKLENTILER, ','-separated) into HEDEF/<its kind>/, the
# kind being the name of the folder it came from.
string(REPLACE "," ";" EKLENTILER "${EKLENTILER}")
foreach(_dll IN LISTS EKLENTILER)
  get_filename_component(_klasor "${_dll}" DIRECTORY)
  get_filename_component(_tur "${_klasor}" NAME)
  file(COPY "${_dll}" DESTINATION "${HEDEF}/${_tur}")
endforeach()
