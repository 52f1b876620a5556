# Sample cuts: each cuts/NNNNN.bod is cut N, and each cuts/shared/NAME.bod the source of every cut its
# rule below lists. Each is copied as cut/NNNNN.bod of the data root and packed by our cuts tool (which
# checks that it loads as the game loads it) into cut/NNNNN.pbd. A check loads both forms back and
# compares them.
#
# The front end's pages: every page of its page graph is a short cut, so an idle front end goes round
# its pages; the main menu pages of both languages show the menu's item plates.
set(front_end_pages 898 899 900 2255 2126 2128 2221 2223 2218 2219 2220)
foreach(first_last "2130 2142" "2082 2094" "901 946")
    separate_arguments(bounds UNIX_COMMAND "${first_last}")
    list(GET bounds 0 first)
    list(GET bounds 1 last)
    foreach(page RANGE ${first} ${last})
        list(APPEND front_end_pages ${page})
    endforeach()
endforeach()
string(REPLACE ";" " " front_end_pages "${front_end_pages}")
set(shared_cut_rules "page ${front_end_pages}" "menu 2127 2222")

function(add_sample_cut source name)
    set(out ${CORVANE_DATA_ROOT}/cut/${name})
    add_custom_command(OUTPUT ${out}.bod
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}.bod
        DEPENDS ${source})
    add_custom_command(OUTPUT ${out}.pbd
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}/cut
        COMMAND $<TARGET_FILE:cuts> pack ${source} ${out}.pbd
        DEPENDS ${source} cuts
        COMMENT "Packing sample cut ${name}")
    set(sample_outputs ${sample_outputs} ${out}.bod ${out}.pbd PARENT_SCOPE)

    math(EXPR number "${name}")
    add_test(NAME sample_cut_${name} COMMAND $<TARGET_FILE:cuts> check ${number}
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_cut_${name} PROPERTIES LABELS integration)
endfunction()

file(GLOB cut_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cuts/*.bod)
foreach(source ${cut_sources})
    get_filename_component(name ${source} NAME_WE)
    add_sample_cut(${source} ${name})
endforeach()
foreach(rule ${shared_cut_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(POP_FRONT parts shared)
    foreach(value ${parts})
        string(LENGTH "0000${value}" length)
        math(EXPR skip "${length} - 5")
        string(SUBSTRING "0000${value}" ${skip} 5 name)
        add_sample_cut(${CMAKE_CURRENT_SOURCE_DIR}/cuts/shared/${shared}.bod ${name})
    endforeach()
endforeach()
