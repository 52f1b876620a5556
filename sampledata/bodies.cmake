# Sample bodies: each bodies/NNNNN.txt is the source of body N, and each bodies/shared/NAME.txt the source
# of the bodies its rule below lists; the bodies 600 to 702 of the built-in 3-D font come from the font
# face. Our bodies tool writes each as V/NNNNN.bod of the data root and packs it into V/NNNNN.pbd, after
# checking that it loads as the game loads it. A check loads both forms back and compares them.
set(shared_body_rules
    "missile 27 307"
    "menu 389 458 459 460 480 485 523"
    "flare 89 90 91 94 96 98 132 224"
    "effect 30 50 97 100 107 109 116 144 200 214 265 337 338 339 340")
set(body_folder ${CORVANE_DATA_ROOT}/V)

function(add_sample_body source number)
    set(out ${body_folder}/${number})
    add_custom_command(OUTPUT ${out}.bod ${out}.pbd
        COMMAND ${CMAKE_COMMAND} -E make_directory ${body_folder}
        COMMAND $<TARGET_FILE:bodies> write ${source} ${out}.bod ${out}.pbd
        DEPENDS ${source} bodies
        COMMENT "Writing sample body ${number}")
    set(sample_outputs ${sample_outputs} ${out}.bod ${out}.pbd PARENT_SCOPE)
    math(EXPR value "${number}")
    add_test(NAME sample_body_${number} COMMAND $<TARGET_FILE:bodies> check ${value}
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_body_${number} PROPERTIES LABELS integration)
endfunction()

file(GLOB body_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bodies/*.txt)
foreach(source ${body_sources})
    get_filename_component(number ${source} NAME_WE)
    add_sample_body(${source} ${number})
endforeach()
foreach(rule ${shared_body_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(POP_FRONT parts name)
    foreach(value ${parts})
        string(LENGTH "0000${value}" length)
        math(EXPR skip "${length} - 5")
        string(SUBSTRING "0000${value}" ${skip} 5 number)
        add_sample_body(${CMAKE_CURRENT_SOURCE_DIR}/bodies/shared/${name}.txt ${number})
    endforeach()
endforeach()

set(glyph_outputs "")
foreach(value RANGE 600 702)
    list(APPEND glyph_outputs ${body_folder}/00${value}.bod ${body_folder}/00${value}.pbd)
endforeach()
add_custom_command(OUTPUT ${glyph_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${body_folder}
    COMMAND $<TARGET_FILE:bodies> glyphs ${CMAKE_CURRENT_SOURCE_DIR}/fonts/face.txt ${body_folder}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fonts/face.txt bodies
    COMMENT "Writing the sample 3-D font's bodies")
list(APPEND sample_outputs ${glyph_outputs})
add_test(NAME sample_bodies_glyphs COMMAND $<TARGET_FILE:bodies> check 600 702
    WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
set_tests_properties(sample_bodies_glyphs PROPERTIES LABELS integration)
