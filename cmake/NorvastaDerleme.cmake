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

# norvasta_test(NAME <unit> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#               [QT_MAIN|QAPP_MAIN] [EKRAN] [SERIAL] [YANINDA] [AYRI])
# A unit's sources compile into an object library named <unit>, so callers can still add
# definitions and dependencies to it. Units of one kind (main, labels, run conditions) link into
# one test binary per group (norvasta_test_gruplari), and gtest_discover_tests gives each test its
# own CTest entry and process, so process-wide state still starts fresh for every test.
# Each test process has its data folder in a temporary directory (ProgramData points at it).
# QT_MAIN: a QCoreApplication main. QAPP_MAIN: a QApplication main (offscreen).
# EKRAN: a screenshot test (implies QAPP_MAIN): on xcb under an Xvfb display of its own per
# process, labelled "ekran" unless LABELS says otherwise, with its pictures in <build>/ekran.
# SERIAL: never alongside another test (whole-program and namespace tests that measure rates).
# YANINDA: the binary lies beside the program, so it finds the program's data as the program does.
# AYRI: the unit keeps a binary of its own (a test that reads its own binary's debug information).
function(norvasta_test)
  cmake_parse_arguments(T "QT_MAIN;QAPP_MAIN;EKRAN;SERIAL;YANINDA;AYRI" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_EKRAN)
    set(T_QAPP_MAIN TRUE)
    set(tur ekran)
    set(ana norvasta_test_qapp_main norvasta_arayuz)
  elseif(T_QAPP_MAIN)
    set(tur arayuz)
    set(ana norvasta_test_qapp_main norvasta_arayuz)
  elseif(T_QT_MAIN)
    set(tur qt)
    set(ana norvasta_test_qt_main)
  else()
    set(tur saf)
    set(ana GTest::gtest_main)
  endif()
  add_library(${T_NAME} OBJECT ${T_SOURCES})
  target_link_libraries(${T_NAME} PUBLIC norvasta_derleme norvasta_test_ortak ${T_LIBS} ${ana} GTest::gmock)
  if(T_QAPP_MAIN)
    # Moc only where a unit declares QObjects of its own: every AUTOMOC target costs a step.
    foreach(kaynak IN LISTS T_SOURCES)
      file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${kaynak}" icerik)
      if(icerik MATCHES "Q_OBJECT")
        set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
        break()
      endif()
    endforeach()
  endif()
  _norvasta_test_pch(${T_NAME} "${T_LIBS};${ana}")
  _norvasta_test_secenekleri(${T_NAME})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 at -O2 reports std::string copies inlined from a precompiled <string> as out of
    # bounds (a known false positive of that release).
    target_compile_options(${T_NAME} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()

  set(etiketler ${T_LABELS})
  if(T_EKRAN AND NOT etiketler)
    set(etiketler ekran)
  elseif(NOT etiketler)
    set(etiketler birim)
  endif()
  if(CMAKE_CROSSCOMPILING)
    list(APPEND etiketler capraz)
  endif()
  list(JOIN etiketler "_" etiket_adi)
  set(grup "testler_${tur}_${etiket_adi}")
  if(T_SERIAL)
    string(APPEND grup "_sirali")
  endif()
  if(T_YANINDA)
    string(APPEND grup "_yaninda")
  endif()
  if(T_AYRI)
    set(grup "${T_NAME}_ikili")
  endif()
  get_property(gruplar GLOBAL PROPERTY NORVASTA_TEST_GRUPLARI)
  if(NOT grup IN_LIST gruplar)
    set_property(GLOBAL APPEND PROPERTY NORVASTA_TEST_GRUPLARI ${grup})
    list(JOIN etiketler "|" etiket_metni)
    set_property(GLOBAL PROPERTY ${grup}_ETIKETLER "${etiket_metni}")
    set_property(GLOBAL PROPERTY ${grup}_TUR ${tur})
    set_property(GLOBAL PROPERTY ${grup}_SIRALI ${T_SERIAL})
    set_property(GLOBAL PROPERTY ${grup}_YANINDA ${T_YANINDA})
  endif()
  set_property(GLOBAL APPEND PROPERTY ${grup}_BIRIMLER ${T_NAME})
  # Object libraries among the libraries reach a binary only when it links them itself.
  set_property(GLOBAL APPEND PROPERTY ${grup}_KUTUPHANELER ${T_LIBS} ${ana})
endfunction()

# Test code is compiled lighter than the program: line tables only (enough for every stack trace)
# and, in optimised builds, -O1. Most of a test build's time went into full debug information and
# -O2 code generation for test bodies.
function(_norvasta_test_secenekleri hedef)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${hedef} PRIVATE -gline-tables-only)
  else()
    target_compile_options(${hedef} PRIVATE -g1)
  endif()
  target_compile_options(${hedef} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# The Qt modules whose usage requirements a target passes on (its interface link libraries,
# transitively; private and link-only ones set no definitions of its users).
function(_norvasta_qt_modulleri hedef sonuc)
  set(bulunan "")
  set(bekleyen ${hedef})
  set(gorulen "")
  while(bekleyen)
    list(POP_FRONT bekleyen h)
    if(h IN_LIST gorulen OR NOT TARGET ${h})
      continue()
    endif()
    list(APPEND gorulen ${h})
    if(h MATCHES "^Qt6::(Core|Gui|Widgets|Svg|DBus|Test)$")
      list(APPEND bulunan ${h})
    endif()
    get_target_property(arayuz ${h} INTERFACE_LINK_LIBRARIES)
    foreach(a IN LISTS arayuz)
      if(a AND NOT a MATCHES "NOTFOUND$" AND NOT a MATCHES "^\\$<LINK_ONLY:")
        list(APPEND bekleyen ${a})
      endif()
    endforeach()
  endwhile()
  list(SORT bulunan)
  set(${sonuc} "${bulunan}" PARENT_SCOPE)
endfunction()

# Precompiled headers for test units: one set per distinct set of Qt modules, reused by every unit
# that reaches the same modules (their definitions then match the set's). Not in the cross-build.
function(_norvasta_test_pch birim kutuphaneler)
  if(CMAKE_CROSSCOMPILING OR NOT NORVASTA_PCH)
    return()
  endif()
  set(moduller "")
  foreach(k IN LISTS kutuphaneler)
    if(NOT k)
      continue()
    endif()
    _norvasta_qt_modulleri("${k}" m)
    list(APPEND moduller ${m})
  endforeach()
  list(REMOVE_DUPLICATES moduller)
  list(SORT moduller)
  string(REPLACE "Qt6::" "" ad "${moduller}")
  string(REPLACE ";" "_" ad "${ad}")
  set(pch norvasta_test_pch_${ad})
  if(NOT TARGET ${pch})
    set(bos "${CMAKE_BINARY_DIR}/uretilen/${pch}.cpp")
    file(CONFIGURE OUTPUT "${bos}" CONTENT "// Carries the precompiled headers its units reuse.\n")
    add_library(${pch} OBJECT "${bos}")
    target_link_libraries(${pch} PRIVATE norvasta_derleme GTest::gmock nlohmann_json::nlohmann_json ${moduller})
    _norvasta_test_secenekleri(${pch})
    # What nearly every unit of the kind includes; umbrella headers would make the set larger
    # to load than to parse.
    set(basliklar <algorithm> <atomic> <chrono> <cstdint> <filesystem> <fstream> <functional> <map> <memory>
        <mutex> <optional> <set> <sstream> <string> <thread> <vector> <gtest/gtest.h> <gmock/gmock.h>
        <nlohmann/json.hpp>)
    if(moduller)
      target_link_libraries(${pch} PRIVATE norvasta_qt)
      list(APPEND basliklar <QObject> <QString> <QStringList> <QVariant> <QCoreApplication> <QTimer>)
    endif()
    if("Qt6::Widgets" IN_LIST moduller)
      list(APPEND basliklar <QApplication> <QWidget>)
    endif()
    if("Qt6::Test" IN_LIST moduller)
      list(APPEND basliklar <QTest> <QSignalSpy>)
    endif()
    target_precompile_headers(${pch} PRIVATE ${basliklar})
  endif()
  target_precompile_headers(${birim} REUSE_FROM ${pch})
endfunction()

# One test binary per group of units, made once every unit is known (deferred to the end of the
# tests folder).
function(norvasta_test_gruplari)
  get_property(gruplar GLOBAL PROPERTY NORVASTA_TEST_GRUPLARI)
  foreach(grup IN LISTS gruplar)
    get_property(birimler GLOBAL PROPERTY ${grup}_BIRIMLER)
    get_property(kutuphaneler GLOBAL PROPERTY ${grup}_KUTUPHANELER)
    get_property(etiket_metni GLOBAL PROPERTY ${grup}_ETIKETLER)
    get_property(tur GLOBAL PROPERTY ${grup}_TUR)
    get_property(sirali GLOBAL PROPERTY ${grup}_SIRALI)
    get_property(yaninda GLOBAL PROPERTY ${grup}_YANINDA)
    list(REMOVE_DUPLICATES kutuphaneler)
    if(NOT TARGET norvasta_tsan_testleri)
      # The binaries that hold tsan-labelled tests: all a TSan build needs to build.
      add_custom_target(norvasta_tsan_testleri)
    endif()
    set(bos "${CMAKE_BINARY_DIR}/uretilen/${grup}.cpp")
    file(CONFIGURE OUTPUT "${bos}" CONTENT "// A test binary of several units: its tests come from the units it links.\n")
    add_executable(${grup} "${bos}")
    target_link_libraries(${grup} PRIVATE norvasta_derleme norvasta_test_ortak ${birimler} ${kutuphaneler})
    if(yaninda)
      set_target_properties(${grup} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${NORVASTA_CIKTI_DIZINI}")
    else()
      set_target_properties(${grup} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/testler")
    endif()
    set(platform offscreen)
    if(tur STREQUAL "ekran")
      set(platform xcb)
      # Discovery and every run go through the wrapper, which gives each process its own display.
      set_target_properties(${grup} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/tests/yardimci/xvfb_calistir.sh")
    endif()
    if(CMAKE_CROSSCOMPILING)
      # Listed when the tests run, under the emulator, so the build itself needs no Wine.
      gtest_discover_tests(${grup} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
    else()
      gtest_discover_tests(${grup} DISCOVERY_TIMEOUT 60)
    endif()
    # gtest_discover_tests flattens list-valued properties, so labels, time-out and environment are
    # set by a file of our own that runs after the discovered tests are added.
    set(ortam "QT_QPA_PLATFORM=${platform}" "NORVASTA_KAYNAK=${CMAKE_SOURCE_DIR}" "NORVASTA_CIKTI=${NORVASTA_CIKTI_DIZINI}")
    if(NORVASTA_EKRAN_YAZ)
      list(APPEND ortam "NORVASTA_EKRAN_DIZINI=${CMAKE_BINARY_DIR}/ekran")
    endif()
    string(REPLACE "|" ";" etiketler "${etiket_metni}")
    if("tsan" IN_LIST etiketler)
      add_dependencies(norvasta_tsan_testleri ${grup})
    endif()
    set(sirali_metni "")
    if(sirali)
      set(sirali_metni " RUN_SERIAL TRUE")
    endif()
    set(ozellik_dosyasi "${CMAKE_CURRENT_BINARY_DIR}/${grup}_ozellikler.cmake")
    file(WRITE "${ozellik_dosyasi}"
      "if(${grup}_TESTS)\n"
      "  set_tests_properties(\${${grup}_TESTS} PROPERTIES LABELS \"${etiketler}\" TIMEOUT 120${sirali_metni} ENVIRONMENT \"${ortam}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ozellik_dosyasi}")
  endforeach()
endfunction()

# norvasta_test_yolu(<unit> <MACRO> <path>): <unit> sees MACRO as the path, given absolute (a
# generator expression such as $<TARGET_FILE:x> too) and carried relative to the build folder.
function(norvasta_test_yolu birim makro yol)
  target_compile_definitions(${birim} PRIVATE
    "${makro}=norvasta::test::derleme_yolu(\"$<PATH:RELATIVE_PATH,${yol},${CMAKE_BINARY_DIR}>\")")
endfunction()
