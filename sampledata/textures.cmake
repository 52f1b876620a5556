# Sample textures: text sources in textures/ named by texture number (x<n> for an alpha mask), written by
# our images tool as JPEG pictures into the data root's "Tex/true" folder, where the texture slots load
# them. A check loads every one of them back.
file(GLOB texture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/textures/*.txt)
foreach(source ${texture_sources})
    get_filename_component(name ${source} NAME_WE)
    set(format jpeg)
    if(name MATCHES "^x")
        set(format jpeg-grey)
    endif()
    set(out ${CORVANE_DATA_ROOT}/Tex/true/${name}.jpg)
    add_custom_command(OUTPUT ${out}
        COMMAND $<TARGET_FILE:images> ${format} ${source} ${out}
        DEPENDS ${source} images
        COMMENT "Writing sample texture ${name}.jpg")
    list(APPEND sample_outputs ${out})
    add_test(NAME sample_texture_${name} COMMAND $<TARGET_FILE:images> info Tex/true/${name}.jpg 0x800204
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_texture_${name} PROPERTIES LABELS integration)
endforeach()
