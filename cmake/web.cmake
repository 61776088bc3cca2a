# The game as a page: build/<dir>/page holds index.html with its script and
# style, the program (purumokka.js and .wasm), its data (purumokka.data: DATA/
# as /DATA), the record keeper's worker and its store, build.json (the sizes
# and sums the page checks), the icons, the web app manifest and the service
# worker that keeps it all for playing offline. Any static web server serves it.
set(page ${CMAKE_BINARY_DIR}/page)
set(web ${PROJECT_SOURCE_DIR}/src/web)

add_executable(purumokka src/main/main_web.cpp)
target_link_libraries(purumokka PRIVATE game_core kit_sdl)
set_target_properties(purumokka PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${page})
target_link_options(purumokka PRIVATE
  # The record alone is 4 MB; the sprites' sized copies come and go.
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  # The record's folder, kept in the browser's IndexedDB.
  -lidbfs.js
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/DATA@/DATA"
  "SHELL:--pre-js ${web}/record_store.js"
  "SHELL:--pre-js ${web}/pre.js")
set_property(TARGET purumokka APPEND PROPERTY LINK_DEPENDS ${web}/pre.js ${web}/record_store.js)
# The data is packed at link time: a changed sprite or face links again.
file(GLOB_RECURSE data_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/DATA/*)
set_property(TARGET purumokka APPEND PROPERTY LINK_DEPENDS ${data_files})

set(page_files index.html page.css page.js record_keeper.js record_store.js sw.js
  manifest.webmanifest)
set(icon_sizes 48 64 128 192 256 512)
list(TRANSFORM icon_sizes APPEND .png OUTPUT_VARIABLE icon_names)
list(TRANSFORM icon_names PREPEND ${PROJECT_SOURCE_DIR}/packaging/icons/ OUTPUT_VARIABLE icon_sources)
list(TRANSFORM page_files PREPEND ${web}/ OUTPUT_VARIABLE page_sources)
set(page_programs purumokka)
if(PURUMOKKA_BENCH)
  list(APPEND page_programs purumokka_bench)
endif()
string(REPLACE ";" "," page_program_names "${page_programs}")
add_custom_target(page ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page_sources} ${page}/
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/packaging/icons/64.png
          ${page}/icon.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page}/icons
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon_sources} ${page}/icons/
  COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DPROGRAMS=${page_program_names}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_build_json.cmake
  DEPENDS ${page_sources} ${icon_sources} ${page_programs} ${PROJECT_SOURCE_DIR}/cmake/web_build_json.cmake
  COMMENT "The page's own files and build.json")

# bench/web_run: the benchmark's scenes in the same page, as bench.html.
if(PURUMOKKA_BENCH)
  add_executable(purumokka_bench bench/web_bench.cpp)
  target_link_libraries(purumokka_bench PRIVATE game_core kit_sdl)
  set_target_properties(purumokka_bench PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${page})
  get_target_property(page_link_options purumokka LINK_OPTIONS)
  target_link_options(purumokka_bench PRIVATE ${page_link_options})
  add_custom_command(OUTPUT ${page}/bench.html
    COMMAND sed "s/data-program=.purumokka./data-program=purumokka_bench/" ${web}/index.html > ${page}/bench.html
    DEPENDS ${web}/index.html)
  add_custom_target(bench_page ALL DEPENDS ${page}/bench.html)
endif()
