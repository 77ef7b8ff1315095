# A whole-process benchmark, a script: the fix-to-marker latency of quendrel fed by nmea_replay.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/fix_latency_bench.sh ${CMAKE_CURRENT_BINARY_DIR}/fix_latency_bench @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                                WORLD_EXECUTE)
