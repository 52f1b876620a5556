# Sample movies: descriptions in movies/ written by our movies tool into the data root as "mov/nnnnn.dat"
# (MPEG-1 video and MP2 audio).
set(movie_rules
    "intro mov/00010.dat")
foreach(rule ${movie_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(GET parts 0 source)
    list(GET parts 1 output)
    set(out ${CORVANE_DATA_ROOT}/${output})
    get_filename_component(dir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND $<TARGET_FILE:movies> ${CMAKE_CURRENT_SOURCE_DIR}/movies/${source}.txt ${out}
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/movies/${source}.txt movies
        COMMENT "Writing sample movie ${output}")
    list(APPEND sample_outputs ${out})
endforeach()
