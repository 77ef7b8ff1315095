# osm2dex: the sheet grid and cutting, the tag mapping, and whole conversions read back with the
# program's readers.
if(TARGET quendrel_osm2dex_core)
  quendrel_test(osm2dex_test quendrel_osm2dex_core quendrel_mapdata quendrel_platform_core)
endif()
