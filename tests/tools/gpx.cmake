# The GPX reader and writer, and the gpx tool run as a program.
quendrel_test(gpx_test quendrel_gpx_track quendrel_gps_trace)
if(TARGET gpx_test AND TARGET gpx)
  add_dependencies(gpx_test gpx)
  target_compile_definitions(gpx_test PRIVATE "TOOL_PATH=\"$<TARGET_FILE:gpx>\"")
endif()
