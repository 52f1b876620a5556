# Build helpers shared by every folder.

set(CORVANE_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

if(CORVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_FUZZ)
    # Coverage for the fuzz targets; the game code is instrumented, the fuzzer main comes with each target.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# A game library: every .cpp of the calling folder. It links the library of the layer below it
# (CORVANE_LOWER_LIBRARY, set by the top-level list), which brings the lower layers in turn.
function(corvane_game_library name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        # A subsystem whose code has not been written yet still takes part in the link.
        set(sources ${PROJECT_BINARY_DIR}/empty_library.cpp)
        file(WRITE ${sources} "")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS} -fno-exceptions)
    target_link_libraries(${name} PUBLIC ${CORVANE_LOWER_LIBRARY})
endfunction()

# A test binary per folder of tests/: every *_test.cpp in it, with GoogleTest.
function(corvane_test_binary name label)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_compile_options(${name} PRIVATE ${CORVANE_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
    include(GoogleTest)
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${label}
        DISCOVERY_TIMEOUT 60)
endfunction()
