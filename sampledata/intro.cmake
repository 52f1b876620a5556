# The intro tables: demo.txt and pix.txt as they are, and their packed forms demo.pdb and pix.pdb.
foreach(table demo pix)
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/intro/${table}.txt)
    add_custom_command(OUTPUT ${CORVANE_DATA_ROOT}/${table}.txt
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${CORVANE_DATA_ROOT}/${table}.txt
        DEPENDS ${source})
    add_custom_command(OUTPUT ${CORVANE_DATA_ROOT}/${table}.pdb
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CORVANE_DATA_ROOT}
        COMMAND $<TARGET_FILE:mkpack> ${source} ${CORVANE_DATA_ROOT}/${table}.pdb
        DEPENDS ${source} mkpack)
    list(APPEND sample_outputs ${CORVANE_DATA_ROOT}/${table}.txt ${CORVANE_DATA_ROOT}/${table}.pdb)
endforeach()
