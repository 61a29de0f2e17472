# Interface icons: the pinned npm package (package.json, package-lock.json; scripts/kur.sh runs
# npm ci) is copied at build time into the icon folder beside the executable. Never committed.
set(NORVASTA_SIMGE_PAKETI "${PROJECT_SOURCE_DIR}/node_modules/@fluentui/svg-icons")
set(NORVASTA_SIMGELER_DIZINI "${NORVASTA_CIKTI_DIZINI}/norvasta/arayuz/telmirex_tema/simgeler")
# Every icon name the program asks simge() for.
set(NORVASTA_SIMGE_ADLARI
  add arrow_sync checkmark_circle delete document edit folder_open info prohibited search
  settings shield warning)

file(READ "${PROJECT_SOURCE_DIR}/package-lock.json" _kilit)
string(JSON _istenen_surum GET "${_kilit}" packages "node_modules/@fluentui/svg-icons" version)
set(_kurulu_surum "")
if(EXISTS "${NORVASTA_SIMGE_PAKETI}/package.json")
  file(READ "${NORVASTA_SIMGE_PAKETI}/package.json" _paket)
  string(JSON _kurulu_surum GET "${_paket}" version)
endif()
if(NOT _kurulu_surum STREQUAL _istenen_surum)
  message(FATAL_ERROR
    "The icon package @fluentui/svg-icons ${_istenen_surum} is not installed in node_modules "
    "(found: '${_kurulu_surum}'). Run scripts/kur.sh first.")
endif()

set(_simge_kaynaklari "")
foreach(_ad IN LISTS NORVASTA_SIMGE_ADLARI)
  list(APPEND _simge_kaynaklari "${NORVASTA_SIMGE_PAKETI}/icons/${_ad}_20_regular.svg")
endforeach()
list(JOIN NORVASTA_SIMGE_ADLARI "," _ad_virgullu)
set(_damga "${CMAKE_BINARY_DIR}/simgeler.damga")
add_custom_command(
  OUTPUT "${_damga}"
  COMMAND "${CMAKE_COMMAND}" "-DPAKET=${NORVASTA_SIMGE_PAKETI}" "-DHEDEF=${NORVASTA_SIMGELER_DIZINI}"
          "-DADLAR=${_ad_virgullu}" "-DLISANS=${PROJECT_SOURCE_DIR}/norvasta/arayuz/telmirex_tema/simgeler/LICENSE"
          "-DDAMGA=${_damga}" "-DMASKE_ARACI=$<$<NOT:$<BOOL:${NORVASTA_SVG}>>:${NORVASTA_MASKE_ARACI}>"
          -P "${PROJECT_SOURCE_DIR}/cmake/simgeleri_kopyala.cmake"
  DEPENDS ${_simge_kaynaklari} "${NORVASTA_SIMGE_PAKETI}/package.json"
          "${PROJECT_SOURCE_DIR}/cmake/simgeleri_kopyala.cmake"
          "${PROJECT_SOURCE_DIR}/norvasta/arayuz/telmirex_tema/simgeler/LICENSE"
          $<$<NOT:$<BOOL:${NORVASTA_SVG}>>:${NORVASTA_MASKE_ARACI}>
  COMMENT "Copying the interface icons beside the executable"
  VERBATIM)
add_custom_target(norvasta_simgeler ALL DEPENDS "${_damga}")
