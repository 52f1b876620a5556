# Compiled script programs: each scripts/NNN.sasm becomes L/NNN.obj and its stack file L/NNN.pch,
# assembled by our scasm.
file(GLOB script_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/*.sasm)
foreach(source ${script_sources})
    get_filename_component(location ${source} NAME_WE)
    set(program ${CORVANE_DATA_ROOT}/L/${location}.obj)
    set(stack ${CORVANE_DATA_ROOT}/L/${location}.pch)
    add_custom_command(OUTPUT ${program} ${stack}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}/L
        COMMAND $<TARGET_FILE:scasm> ${source} -o ${program} --pch ${stack}
        DEPENDS ${source} scasm
        COMMENT "Assembling script program ${location}")
    list(APPEND sample_outputs ${program} ${stack})
endforeach()
