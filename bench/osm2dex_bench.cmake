# osm2dex against reading its extract once (bench/osm2dex_bench.sh runs the whole processes).
if(TARGET quendrel_osm2dex_core)
  add_executable(osm_read_floor osm_read_floor.cpp)
  target_link_libraries(osm_read_floor PRIVATE quendrel_osm2dex_core)
  target_compile_options(osm_read_floor PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overread>)
endif()
