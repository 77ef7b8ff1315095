# The map drawing's priority class on a busy desktop: whole drawings, timed alone and under two busy
# loops, with the window thread's posted-call delay (a driver of its own; the summary lines come
# from bench_summary.h).
quendrel_bench(draw_priority_bench quendrel_map_view quendrel_mapdraw quendrel_window Qt6::Gui)
if(TARGET draw_priority_bench)
  target_compile_definitions(draw_priority_bench PRIVATE QUENDREL_DEMO_DRIVE="${CMAKE_SOURCE_DIR}/data/demo")
endif()
