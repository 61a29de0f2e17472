# The Windows program's folder as it ships: beside Norvasta.exe the compiler's runtime DLLs, the
# Qt DLLs the program loads and the platform and style plugins it needs, in Qt's own layout
# (plugins/<kind>/), which Qt finds from the executable's folder through qt.conf.
# The compiler's runtime DLLs as the tests load them (NorvastaCapraz.cmake).
set(_dagitim_dlleri ${NORVASTA_CALISMA_DLLLERI})
foreach(_modul Core Gui Widgets)
  list(APPEND _dagitim_dlleri "$<TARGET_FILE:Qt6::${_modul}>")
endforeach()
set(_eklentiler "")
foreach(_eklenti QWindowsIntegrationPlugin QOffscreenIntegrationPlugin QMinimalIntegrationPlugin
                 QWindowsVistaStylePlugin)
  if(TARGET Qt6::${_eklenti})
    list(APPEND _eklentiler "$<TARGET_FILE:Qt6::${_eklenti}>")
  endif()
endforeach()
string(REPLACE ";" "," _eklentiler "${_eklentiler}")
# Qt's own "qtbase" translations are data, the same on every system: the host's serve, in
# "translations" beside the executable, where the program reads them on Windows.
find_program(NORVASTA_QTPATHS NAMES qtpaths6 qtpaths NO_CMAKE_FIND_ROOT_PATH REQUIRED)
execute_process(COMMAND "${NORVASTA_QTPATHS}" -query QT_INSTALL_TRANSLATIONS
                OUTPUT_VARIABLE _qt_ceviri_kaynagi OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(GLOB NORVASTA_QT_CEVIRILERI "${_qt_ceviri_kaynagi}/qtbase_*.qm")
if(NOT NORVASTA_QT_CEVIRILERI)
  message(FATAL_ERROR "No qtbase translations in ${_qt_ceviri_kaynagi}")
endif()
file(WRITE "${NORVASTA_URETILEN}/qt.conf" "[Paths]\nPrefix = .\nPlugins = plugins\n")
add_custom_target(norvasta_dagitim ALL
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${_dagitim_dlleri} "${NORVASTA_CIKTI_DIZINI}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NORVASTA_CIKTI_DIZINI}/plugins/platforms"
          "${NORVASTA_CIKTI_DIZINI}/plugins/styles"
  COMMAND "${CMAKE_COMMAND}" -DHEDEF=${NORVASTA_CIKTI_DIZINI}/plugins "-DEKLENTILER=${_eklentiler}"
          -P "${PROJECT_SOURCE_DIR}/cmake/eklentileri_kopyala.cmake"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${NORVASTA_URETILEN}/qt.conf" "${NORVASTA_CIKTI_DIZINI}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${NORVASTA_CIKTI_DIZINI}/translations"
  COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${NORVASTA_QT_CEVIRILERI} "${NORVASTA_CIKTI_DIZINI}/translations"
  COMMENT "Deploying the runtime and Qt DLLs beside Norvasta.exe"
  VERBATIM COMMAND_EXPAND_LISTS)
add_dependencies(norvasta norvasta_dagitim)
