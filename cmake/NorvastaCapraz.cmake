# Dependencies of a cross-build, taken from the host: the header-only JSON library (only its own
# folder, never the host's whole include path) and GoogleTest built from its packaged sources.
find_path(NORVASTA_JSON_KOK nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_json_kopru "${CMAKE_BINARY_DIR}/dis/include")
file(MAKE_DIRECTORY "${_json_kopru}")
if(NOT EXISTS "${_json_kopru}/nlohmann")
  file(CREATE_LINK "${NORVASTA_JSON_KOK}/nlohmann" "${_json_kopru}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_json_kopru}")

if(NORVASTA_TESTLER)
  set(NORVASTA_GTEST_KAYNAK /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory("${NORVASTA_GTEST_KAYNAK}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  foreach(h gtest gtest_main gmock)
    if(NOT TARGET GTest::${h})
      add_library(GTest::${h} ALIAS ${h})
    endif()
  endforeach()
endif()

# Tests run under Wine in a prefix of the build's own, without a display.
set(NORVASTA_WINE_ONEKI "${CMAKE_BINARY_DIR}/wine")
# The runtime DLLs' folders as Wine's Z: paths: the compiler's (libstdc++, libgcc, winpthread)
# and, with Qt, Qt's own bin folder.
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE _stdcxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE _pthread OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT IS_ABSOLUTE "${_stdcxx}" OR NOT IS_ABSOLUTE "${_pthread}")
  message(FATAL_ERROR "The mingw-w64 runtime DLLs were not found beside the compiler")
endif()
get_filename_component(_stdcxx_dizini "${_stdcxx}" DIRECTORY)
# Copied without their debug sections, which every program's start under Wine paid for: the
# tests load these copies and the deployed folder ships them.
set(_calisma "${CMAKE_BINARY_DIR}/calisma")
file(MAKE_DIRECTORY "${_calisma}")
set(NORVASTA_CALISMA_DLLLERI "")
foreach(_dll "${_stdcxx}" "${_stdcxx_dizini}/libgcc_s_seh-1.dll" "${_pthread}")
  get_filename_component(_ad "${_dll}" NAME)
  if(NOT EXISTS "${_calisma}/${_ad}" OR "${_dll}" IS_NEWER_THAN "${_calisma}/${_ad}")
    execute_process(COMMAND "${CMAKE_OBJCOPY}" --strip-debug "${_dll}" "${_calisma}/${_ad}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
  list(APPEND NORVASTA_CALISMA_DLLLERI "${_calisma}/${_ad}")
endforeach()
set(NORVASTA_CALISMA_DLL_DIZINLERI "${_calisma}")
if(NORVASTA_QT_KOK)
  list(APPEND NORVASTA_CALISMA_DLL_DIZINLERI "${NORVASTA_QT_KOK}/bin")
endif()
set(NORVASTA_WINE_YOLU "")
foreach(_d IN LISTS NORVASTA_CALISMA_DLL_DIZINLERI)
  string(REPLACE "/" "\\" _d "${_d}")
  string(APPEND NORVASTA_WINE_YOLU "Z:${_d};")
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/wine_calistir.sh.in" "${CMAKE_BINARY_DIR}/wine_calistir.sh" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine_calistir.sh")

# Every program's debug sections go to a file of their own once linked (hata_ayiklama_ayir.sh):
# Wine read them with the rest of the image at each start, about 1 s of a large test binary's run.
foreach(_dil C CXX)
  set(CMAKE_${_dil}_LINK_EXECUTABLE "${CMAKE_${_dil}_LINK_EXECUTABLE}"
      "sh ${CMAKE_CURRENT_LIST_DIR}/hata_ayiklama_ayir.sh ${CMAKE_OBJCOPY} <TARGET>")
endforeach()
