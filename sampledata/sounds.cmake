# Sample sounds and CD tracks: tone descriptions in sounds/ written by our samples tool into the data
# root: numbered effects "S/nnn" in each sample format, a spoken text "T/nnnnnn" and the virtual CD's
# tracks "cd/nn.flac".
set(sound_rules
    "beep wav S/000.wav"
    "click voc S/001.voc"
    "lock 8svx S/002.iff"
    "beep wav S/003.wav"
    "click wav S/004.wav"
    "lock wav S/005.wav"
    "engine wav S/100.wav"
    "blast wav S/908.wav"
    "blast 8svx S/909.iff"
    "voice wav T/000001.wav"
    "theme flac cd/01.flac"
    "ambience flac cd/02.flac")
foreach(rule ${sound_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(GET parts 0 source)
    list(GET parts 1 format)
    list(GET parts 2 output)
    set(out ${CORVANE_DATA_ROOT}/${output})
    get_filename_component(dir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND $<TARGET_FILE:samples> ${format} ${CMAKE_CURRENT_SOURCE_DIR}/sounds/${source}.txt ${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sounds/${source}.txt samples
        COMMENT "Writing sample sound ${output}")
    list(APPEND sample_outputs ${out})
endforeach()
