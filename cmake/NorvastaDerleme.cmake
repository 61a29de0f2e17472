# Shared compile settings: every target links norvasta_derleme; Qt targets also norvasta_qt.
add_library(norvasta_derleme INTERFACE)
target_compile_features(norvasta_derleme INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(norvasta_derleme INTERFACE -Wall -Wextra -Wpedantic)
if(NORVASTA_UYARI_HATA)
  target_compile_options(norvasta_derleme INTERFACE -Werror)
endif()

if(NORVASTA_TEMIZLEYICI STREQUAL "adres")
  target_compile_options(norvasta_derleme INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(norvasta_derleme INTERFACE -fsanitize=address,undefined)
elseif(NORVASTA_TEMIZLEYICI STREQUAL "is_parcacigi")
  target_compile_options(norvasta_derleme INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(norvasta_derleme INTERFACE -fsanitize=thread)
elseif(NOT NORVASTA_TEMIZLEYICI STREQUAL "")
  message(FATAL_ERROR "Unknown NORVASTA_TEMIZLEYICI '${NORVASTA_TEMIZLEYICI}'")
endif()

add_library(norvasta_qt INTERFACE)
target_compile_definitions(norvasta_qt INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CONTEXTLESS_CONNECT
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH)
target_link_libraries(norvasta_qt INTERFACE norvasta_derleme)

# norvasta_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [QT_MAIN|QAPP_MAIN]
#               [EKRAN] [SERIAL])
# One test binary per unit; each test runs in its own process with the data folder in a
# temporary directory (the fixture environment sets ProgramData), so nothing touches real data.
# EKRAN: a screenshot test (implies QAPP_MAIN): on xcb under an Xvfb display of its own per
# process, labelled "ekran" unless LABELS says otherwise, with its pictures in <build>/ekran (NORVASTA_EKRAN_DIZINI).
# SERIAL: never alongside another test (whole-program and namespace tests that measure rates).
function(norvasta_test)
  cmake_parse_arguments(T "QT_MAIN;QAPP_MAIN;EKRAN;SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_EKRAN)
    set(T_QAPP_MAIN TRUE)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE norvasta_derleme norvasta_test_ortak ${T_LIBS} GTest::gmock)
  if(T_QAPP_MAIN)
    # Widget tests link the widget layer and may declare QObjects of their own.
    target_link_libraries(${T_NAME} PRIVATE norvasta_test_qapp_main norvasta_arayuz)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
  elseif(T_QT_MAIN)
    target_link_libraries(${T_NAME} PRIVATE norvasta_test_qt_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/testler")
  set(etiketler ${T_LABELS})
  if(T_EKRAN AND NOT etiketler)
    set(etiketler ekran)
  elseif(NOT etiketler)
    set(etiketler birim)
  endif()
  set(platform offscreen)
  if(T_EKRAN)
    set(platform xcb)
    # Discovery and every run go through the wrapper, which gives each process its own display.
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/yardimci/xvfb_calistir.sh")
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Listed when the tests run, under the emulator, so the build itself needs no Wine.
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
    list(APPEND etiketler capraz)
  else()
    gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60)
  endif()
  # gtest_discover_tests flattens list-valued properties, so labels, time-out and environment are
  # set by a file of our own that runs after the discovered tests are added.
  set(ortam "QT_QPA_PLATFORM=${platform}" "NORVASTA_KAYNAK=${CMAKE_SOURCE_DIR}" "NORVASTA_CIKTI=${NORVASTA_CIKTI_DIZINI}"
      "NORVASTA_EKRAN_DIZINI=${CMAKE_BINARY_DIR}/ekran")
  set(sirali "")
  if(T_SERIAL)
    set(sirali " RUN_SERIAL TRUE")
  endif()
  set(ozellik_dosyasi "${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_ozellikler.cmake")
  file(WRITE "${ozellik_dosyasi}"
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${etiketler}\" TIMEOUT 120${sirali} ENVIRONMENT \"${ortam}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ozellik_dosyasi}")
endfunction()
