# cmake -P step: copies the regular 20-pixel icons the program uses from the installed icon
# package into the icon folder beside the executable.
#   -DPAKET=<package folder> -DHEDEF=<icon folder> -DADLAR=<names, ';'-separated>
#   -DLISANS=<licence text to ship> -DDAMGA=<stamp file written last>
#   -DMASKE_ARACI=<host mask renderer, or empty>
# The package strips fills; the recolouring looks for "#212121", so each path gets that fill
# back. A file with more or fewer than one path, or with a fill of its own, stops the build:
# adding the fill there could paint the wrong shapes.
cmake_minimum_required(VERSION 3.25)

foreach(degisken PAKET HEDEF ADLAR LISANS DAMGA)
  if(NOT DEFINED ${degisken})
    message(FATAL_ERROR "simgeleri_kopyala: ${degisken} is not set")
  endif()
endforeach()
string(REPLACE "," ";" ADLAR "${ADLAR}")

file(READ "${PAKET}/package.json" paket_json)
string(JSON paket_adi GET "${paket_json}" name)
string(JSON paket_surumu GET "${paket_json}" version)
string(JSON paket_lisansi GET "${paket_json}" license)

file(MAKE_DIRECTORY "${HEDEF}")
# The folder holds only the icons in use: drop any left from an older list.
file(GLOB eski_simgeler "${HEDEF}/*.svg")
set(yazilanlar "")
foreach(ad IN LISTS ADLAR)
  set(kaynak "${PAKET}/icons/${ad}_20_regular.svg")
  if(NOT EXISTS "${kaynak}")
    message(FATAL_ERROR "simgeleri_kopyala: ${paket_adi} ${paket_surumu} has no ${ad}_20_regular.svg")
  endif()
  file(READ "${kaynak}" svg)
  string(REGEX MATCHALL "<path" yollar "${svg}")
  list(LENGTH yollar yol_sayisi)
  if(NOT yol_sayisi EQUAL 1)
    message(FATAL_ERROR "simgeleri_kopyala: ${ad}_20_regular.svg has ${yol_sayisi} paths, expected one")
  endif()
  string(FIND "${svg}" "fill" dolgu_yeri)
  if(NOT dolgu_yeri EQUAL -1)
    message(FATAL_ERROR "simgeleri_kopyala: ${ad}_20_regular.svg already has a fill")
  endif()
  string(REPLACE "<path" "<path fill=\"#212121\"" svg "${svg}")
  set(hedef_dosya "${HEDEF}/ic_fluent_${ad}_20_regular.svg")
  file(WRITE "${hedef_dosya}" "${svg}")
  list(APPEND yazilanlar "${hedef_dosya}")
endforeach()
foreach(eski IN LISTS eski_simgeler)
  if(NOT eski IN_LIST yazilanlar)
    file(REMOVE "${eski}")
  endif()
endforeach()

file(COPY_FILE "${LISANS}" "${HEDEF}/LICENSE" ONLY_IF_DIFFERENT)
list(JOIN ADLAR ", " ad_listesi)
file(CONFIGURE OUTPUT "${HEDEF}/KAYNAK.md" NEWLINE_STYLE UNIX @ONLY CONTENT
"# Icon sources

- Package: @paket_adi@
- Version: @paket_surumu@
- Licence: @paket_lisansi@ (the package's own package.json; the text is in LICENSE beside this file)
- Files: icons/<name>_20_regular.svg, shipped as ic_fluent_<name>_20_regular.svg with fill=\"#212121\" added to the path
- Names: @ad_listesi@
")
# Without SVG support in the target's toolkit: an alpha mask beside each icon, rendered by the
# host at four times the design size, scaled down and tinted at run time.
file(GLOB eski_maskeler "${HEDEF}/*.png")
if(eski_maskeler)
  file(REMOVE ${eski_maskeler})
endif()
if(MASKE_ARACI)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen "${MASKE_ARACI}" 80 "${HEDEF}"
                  RESULT_VARIABLE sonuc)
  if(NOT sonuc EQUAL 0)
    message(FATAL_ERROR "simgeleri_kopyala: the icon masks could not be rendered (${sonuc})")
  endif()
endif()
file(TOUCH "${DAMGA}")
