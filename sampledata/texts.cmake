# Text pages: each texts/N.txt becomes T/N.txt of the data root as it is.
file(GLOB text_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/texts/*.txt)
foreach(page ${text_pages})
    get_filename_component(name ${page} NAME)
    set(out ${CORVANE_DATA_ROOT}/T/${name})
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E copy ${page} ${out}
        DEPENDS ${page})
    list(APPEND sample_outputs ${out})
endforeach()
