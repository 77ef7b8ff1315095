quendrel_bench(draw100k_bench quendrel_mapdraw quendrel_state quendrel_dexgen Qt6::Gui)
if(TARGET draw100k_bench)
  # The real sheets are read where they stand in the source tree (read only).
  target_compile_definitions(draw100k_bench PRIVATE QUENDREL_DEMO_DRIVE="${CMAKE_SOURCE_DIR}/data/demo")
endif()
