# The build tree doubles as a ready-to-run tree with the shipped relative layout:
#   rundir/bin/64bit/            programs, the core library and graphics backends
#   rundir/zub-plugins/64bit/    plug-in modules
#   rundir/data/libzub/          the core's data (effects, locale)
#   rundir/data/zub-plugins/<m>/ each module's data
#   rundir/data/tavi/            the main program's data
set(TAVI_RUNDIR ${CMAKE_BINARY_DIR}/rundir)
set(TAVI_BIN_DIR ${TAVI_RUNDIR}/bin/64bit)
set(TAVI_PLUGIN_DIR ${TAVI_RUNDIR}/zub-plugins/64bit)
set(TAVI_DATA_DIR ${TAVI_RUNDIR}/data)
file(MAKE_DIRECTORY ${TAVI_BIN_DIR} ${TAVI_PLUGIN_DIR} ${TAVI_DATA_DIR}/libzub ${TAVI_DATA_DIR}/tavi)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${TAVI_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${TAVI_BIN_DIR})

# Copies a data folder of the source tree into the run tree on every build.
function(tavi_install_data target src dst)
  # One copy per destination, named after its first program (others refer to it, e.g.
  # Tavicast64-data): programs sharing a data folder must not copy it at the same time.
  string(MAKE_C_IDENTIFIER "TAVI_DATA_COPY_${dst}" key)
  get_property(copy GLOBAL PROPERTY ${key})
  if(NOT copy)
    set(copy ${target}-data)
    set_property(GLOBAL PROPERTY ${key} ${copy})
    add_custom_target(${copy} ALL
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${src} ${TAVI_DATA_DIR}/${dst}
      COMMENT "Copying ${dst} data into the run tree")
  endif()
  add_dependencies(${target} ${copy})
endfunction()

# A loadable module (plug-in or graphics backend): no "lib" prefix, ".so" suffix.
function(tavi_module target)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so")
endfunction()

# A plug-in module: built into zub-plugins/64bit, its data copied to data/zub-plugins/<name>.
function(tavi_plugin target)
  tavi_module(${target})
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${TAVI_PLUGIN_DIR}
    BUILD_RPATH "${TAVI_BIN_DIR}")
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/data)
    tavi_install_data(${target} ${CMAKE_CURRENT_SOURCE_DIR}/data zub-plugins/${target})
  endif()
endfunction()
