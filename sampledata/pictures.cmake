# Sample pictures: text sources in pictures/ written by our images tool in each picture format, into
# the data root's "pictures" folder. A check loads every one of them back.
set(picture_rules
    "panel ilbm panel.iff"
    "panel ilbm-plain panel_plain.iff"
    "panel pack panel.pck"
    "panel raw panel.rbm"
    "sky ilbm24 sky.iff"
    "sky pack16 sky16.pck"
    "sky raw16 sky16.rbm"
    "sky raw24 sky24.rbm"
    "sky jpeg sky.jpg")
# The request each check loads with: 8-bit chunky for paletted pictures, the stored depth for the others.
set(picture_request_iff 0x800004)
set(picture_request_pck 0x800004)
set(picture_request_rbm 0x800004)
set(picture_request_jpg 0x800204)
foreach(rule ${picture_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(GET parts 0 source)
    list(GET parts 1 format)
    list(GET parts 2 output)
    set(out ${CORVANE_DATA_ROOT}/pictures/${output})
    add_custom_command(OUTPUT ${out}
        COMMAND $<TARGET_FILE:images> ${format} ${CMAKE_CURRENT_SOURCE_DIR}/pictures/${source}.txt ${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/pictures/${source}.txt images
        COMMENT "Writing sample picture ${output}")
    list(APPEND sample_outputs ${out})

    get_filename_component(extension ${output} EXT)
    string(SUBSTRING ${extension} 1 -1 extension)
    set(request ${picture_request_${extension}})
    if(format MATCHES "16$")
        set(request 0x8800104) # 16-bit, in the file's layout
    elseif(format MATCHES "24$")
        set(request 0x8800204)
    endif()
    add_test(NAME sample_picture_${output} COMMAND $<TARGET_FILE:images> info pictures/${output} ${request}
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_picture_${output} PROPERTIES LABELS integration)
endforeach()

# Built-in logos: text sources in logos/ written as JPEG files into the data root's "images" folder.
foreach(n 1 2 3 4 5)
    set(out ${CORVANE_DATA_ROOT}/images/logo0${n}.jpg)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}/images
        COMMAND $<TARGET_FILE:images> jpeg ${CMAKE_CURRENT_SOURCE_DIR}/logos/logo0${n}.txt ${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/logos/logo0${n}.txt images
        COMMENT "Writing sample logo logo0${n}.jpg")
    list(APPEND sample_outputs ${out})
endforeach()
