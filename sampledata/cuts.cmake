# Sample cuts: each cuts/NNNNN.bod is cut N, copied as cut/NNNNN.bod of the data root and packed by our
# cuts tool (which checks that it loads as the game loads it) into cut/NNNNN.pbd. A check loads both forms
# back and compares them.
file(GLOB cut_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cuts/*.bod)
foreach(source ${cut_sources})
    get_filename_component(name ${source} NAME_WE)
    set(out ${CORVANE_DATA_ROOT}/cut/${name})
    add_custom_command(OUTPUT ${out}.bod
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}.bod
        DEPENDS ${source})
    add_custom_command(OUTPUT ${out}.pbd
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}/cut
        COMMAND $<TARGET_FILE:cuts> pack ${source} ${out}.pbd
        DEPENDS ${source} cuts
        COMMENT "Packing sample cut ${name}")
    list(APPEND sample_outputs ${out}.bod ${out}.pbd)

    math(EXPR number "${name}")
    add_test(NAME sample_cut_${name} COMMAND $<TARGET_FILE:cuts> check ${number}
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_cut_${name} PROPERTIES LABELS integration)
endforeach()
