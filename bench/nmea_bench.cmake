quendrel_bench(nmea_bench quendrel_gps_parse quendrel_gps_reader)
if(TARGET nmea_bench)
  target_compile_definitions(nmea_bench PRIVATE
    "NMEA_LOG_DIR=\"${CMAKE_SOURCE_DIR}/../shared/testdata/nmea\"")
endif()
