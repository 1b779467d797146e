# One include root per folder of src/, so that a library's includers see the folders it exposes
# and nothing else: an #include of a folder that the target does not link fails to compile.
# Each root lives in the build tree and holds one symbolic link named after the folder.
function(orvinade_expose_folder target scope folder)
  string(REPLACE "/" "_" root_name "${folder}")
  set(root "${PROJECT_BINARY_DIR}/include-roots/${root_name}")
  set(link "${root}/${folder}")
  if(NOT EXISTS "${link}")
    get_filename_component(parent "${link}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${folder}" "${link}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()
