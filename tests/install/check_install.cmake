# "cmake --install" of the build folder into a fresh prefix: the programs in
# bin/, the resources in share/vantor2/ (found from there by the installed
# program), the desktop files in their freedesktop.org places and valid.
# -DBUILD_DIR=... -DPREFIX=... -DGUI=ON|OFF
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(app com.brackwell.Vantor2)
set(expected bin/vantor-cli share/vantor2/shortcuts.dat share/vantor2/lang.ini.sample)
if(GUI)
  list(APPEND expected bin/vantor2 bin/kestrel share/applications/${app}.desktop
       share/icons/hicolor/scalable/apps/${app}.svg share/metainfo/${app}.metainfo.xml
       share/vantor2/html/welcome.htm share/vantor2/help/contents.htm share/vantor2/tips.dat)
endif()
foreach(f ${expected})
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/bin/shortcuts.dat" OR EXISTS "${PREFIX}/bin/lang.ini.sample")
  message(FATAL_ERROR "resources were installed into bin/")
endif()

execute_process(COMMAND "${PREFIX}/bin/vantor-cli" --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc)
  message(FATAL_ERROR "installed vantor-cli --version failed: ${err}")
endif()
file(REAL_PATH "${PREFIX}/share/vantor2" resources)
string(FIND "${out}" "resources: ${resources}/" at)
if(at LESS 0)
  message(FATAL_ERROR "installed vantor-cli does not find its resources in ${resources}: ${out}")
endif()

if(GUI)
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${PREFIX}/share/metainfo/${app}.metainfo.xml"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc)
      message(FATAL_ERROR "metainfo does not validate: ${out}")
    endif()
  endif()
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${PREFIX}/share/applications/${app}.desktop"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(rc)
      message(FATAL_ERROR "desktop file does not validate: ${out}")
    endif()
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
