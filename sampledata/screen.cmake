# The screen's pictures: the loading picture and the border, JPEG pictures written by our images tool
# from the text sources in screen/ into "L/true/" of the data root, where the screen resources look for
# them. A check loads each back as a 16-bit picture, as a 16-bit screen loads it.
foreach(picture load640 border)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/screen/${picture}.txt)
    set(out ${CORVANE_DATA_ROOT}/L/true/${picture}.jpg)
    add_custom_command(OUTPUT ${out}
        COMMAND $<TARGET_FILE:images> jpeg ${source} ${out}
        DEPENDS ${source} images
        COMMENT "Writing screen picture ${picture}.jpg")
    list(APPEND sample_outputs ${out})
    add_test(NAME sample_screen_picture_${picture} COMMAND $<TARGET_FILE:images> info L/true/${picture}.jpg 0x900124
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_screen_picture_${picture} PROPERTIES LABELS integration)
endforeach()

# Their paletted forms for 8-bit screens, in "L/h256/": the loading picture under the name the screen
# resources look for and under its own, which the front end's picture table names.
foreach(rule "load640 loading" "load640 load640" "border border")
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(GET parts 0 picture)
    list(GET parts 1 name)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/screen/${picture}.txt)
    set(out ${CORVANE_DATA_ROOT}/L/h256/${name}.pck)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}/L/h256
        COMMAND $<TARGET_FILE:images> pack ${source} ${out}
        DEPENDS ${source} images
        COMMENT "Writing screen picture h256/${name}.pck")
    list(APPEND sample_outputs ${out})
    add_test(NAME sample_screen_picture_h256_${name} COMMAND $<TARGET_FILE:images> info L/h256/${name}.pck 0x800004
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_screen_picture_h256_${name} PROPERTIES LABELS integration)
endforeach()
