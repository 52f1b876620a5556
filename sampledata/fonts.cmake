# Sample fonts: the one face of fonts/face.txt written by our fonts tool at each of the six fonts' cell
# sizes, as F/<name>.img and F/<name>.siz of the data root. The sheets take turns in the three picture
# formats, so that the game reads each kind. A check opens every font back as the game opens it.
set(font_rules
    "small 16 7 0x21 ilbm"
    "Helv13 16 13 0x21 pack"
    "Helv18 16 21 0x21 raw"
    "Ocr9_12 16 12 0x21 ilbm"
    "bz28 32 28 0x10021 pack"
    "bz16 16 16 0x10021 raw")
set(font_face ${CMAKE_CURRENT_SOURCE_DIR}/fonts/face.txt)
foreach(rule ${font_rules})
    separate_arguments(parts UNIX_COMMAND "${rule}")
    list(GET parts 0 name)
    list(GET parts 1 width)
    list(GET parts 2 height)
    list(GET parts 3 flags)
    list(GET parts 4 format)
    set(out ${CORVANE_DATA_ROOT}/F/${name})
    add_custom_command(OUTPUT ${out}.img ${out}.siz
        COMMAND $<TARGET_FILE:fonts> ${font_face} ${width} ${height} ${out} ${format}
        DEPENDS ${font_face} fonts
        COMMENT "Writing sample font ${name}")
    list(APPEND sample_outputs ${out}.img ${out}.siz)

    add_test(NAME sample_font_${name} COMMAND $<TARGET_FILE:fonts> info F/${name} ${width} ${height} ${flags}
        WORKING_DIRECTORY ${CORVANE_DATA_ROOT})
    set_tests_properties(sample_font_${name} PROPERTIES LABELS integration)
endforeach()
