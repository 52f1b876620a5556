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
