# Run at build time (cmake -P): turns the built page folder into a GResource C
# source. Writes a depfile naming every file and folder of the page, so a rebuilt
# page (new hashed names included) regenerates the resource on the next build.
#
# Inputs: PAGE_DIR, OUTPUT_C, DEPFILE, GLIB_COMPILE_RESOURCES.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../page/page_folder.cmake)

shelvora_page_files("${PAGE_DIR}" page_files page_dirs)

set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/shelvora/app/page\">\n")
foreach(f IN LISTS page_files)
  string(REPLACE "&" "&amp;" escaped "${f}")
  string(REPLACE "<" "&lt;" escaped "${escaped}")
  string(APPEND xml "    <file>${escaped}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
get_filename_component(output_dir "${OUTPUT_C}" DIRECTORY)
set(xml_file "${output_dir}/page_resource.gresource.xml")
file(WRITE "${xml_file}" "${xml}")

execute_process(
  COMMAND "${GLIB_COMPILE_RESOURCES}" --generate-source --manual-register --c-name shelvora_page
          "--sourcedir=${PAGE_DIR}" "--target=${OUTPUT_C}" "${xml_file}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed to embed the page from ${PAGE_DIR}")
endif()

shelvora_write_depfile("${DEPFILE}" "${OUTPUT_C}" "${PAGE_DIR}" ${page_dirs})
