# quorvex_add_library(NAME DEPS ... [WIDGETS stem ... WIDGET_DEPS ...]): one static library per src/
# folder. Sources are picked up by glob so that work in different files of one folder never touches
# this list.
#
# The files named by WIDGETS (by stem: "DataControl" takes DataControl.cpp, .h and .ui) are the
# folder's windows and whatever else needs Qt Widgets. They form a second library, NAME_widgets, which
# links NAME, WIDGET_DEPS and Qt Widgets. NAME itself then links no Qt Widgets, so that programs
# without a display (quorvex-db, a headless probe) can use the folder's other code.
function(quorvex_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;WIDGETS;WIDGET_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  set(widget_sources)
  foreach(stem IN LISTS ARG_WIDGETS)
    set(found FALSE)
    foreach(ext cpp h ui)
      set(file ${CMAKE_CURRENT_SOURCE_DIR}/${stem}.${ext})
      if(EXISTS ${file})
        list(APPEND widget_sources ${file})
        list(REMOVE_ITEM sources ${file})
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${name}: no file ${stem}.cpp, .h or .ui for WIDGETS")
    endif()
  endforeach()

  set(cpp_sources ${sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
  if(cpp_sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC quorvex_config ${ARG_DEPS})
  else()
    # A folder whose code has not been written yet, or that holds headers only.
    add_library(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE quorvex_config ${ARG_DEPS})
  endif()

  if(widget_sources)
    add_library(${name}_widgets STATIC ${widget_sources})
    target_include_directories(${name}_widgets PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name}_widgets PUBLIC quorvex_config ${name} ${ARG_WIDGET_DEPS} Qt6::Widgets)
  endif()
endfunction()
