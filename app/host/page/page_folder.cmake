# Shared by both windows' embed_page.cmake (run at build time, cmake -P): the
# built page folder's files, and the depfile that names every file and folder of
# the page, so a rebuilt page (new hashed names included) is embedded again.

# Sets files_var to the page's files, relative to page_dir and sorted, and
# dirs_var to its folders; stops the build with a clear text when the page is
# not built.
function(shelvora_page_files page_dir files_var dirs_var)
  if(NOT EXISTS "${page_dir}/index.html")
    message(FATAL_ERROR
      "Shelvora's page is missing: ${page_dir}/index.html does not exist.\n"
      "Build the page first (cd ui && npm run build), or point SHELVORA_PAGE_DIR at a folder holding the built page.")
  endif()
  file(GLOB_RECURSE files RELATIVE "${page_dir}" LIST_DIRECTORIES false "${page_dir}/*")
  file(GLOB_RECURSE dirs LIST_DIRECTORIES true "${page_dir}/*")
  list(SORT files)
  set(${files_var} "${files}" PARENT_SCOPE)
  set(${dirs_var} "${dirs}" PARENT_SCOPE)
endfunction()

# Writes depfile: output depends on every path given. Folders are listed too: a
# file added or removed changes its folder's time.
function(shelvora_write_depfile depfile output)
  set(text "${output}:")
  foreach(p IN LISTS ARGN)
    string(REPLACE " " "\\ " p "${p}")
    string(APPEND text " \\\n  ${p}")
  endforeach()
  file(WRITE "${depfile}" "${text}\n")
endfunction()
