# The commit the converters share, stopped at each of its steps, alone and inside dlg2dex and
# osm2dex runs.
if(TARGET quendrel_dlg2dex_core)
  if(TARGET quendrel_osm2dex_core)
    quendrel_test(drive_commit_test quendrel_dlg2dex_core quendrel_osm2dex_core quendrel_mapdata quendrel_platform_core)
    target_compile_definitions(drive_commit_test PRIVATE HAVE_OSM2DEX)
  else()
    quendrel_test(drive_commit_test quendrel_dlg2dex_core quendrel_mapdata quendrel_platform_core)
  endif()
endif()
