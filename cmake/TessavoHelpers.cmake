# Warnings are errors for our own targets only; third-party headers come in as system includes.
function(tessavo_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${TESSAVO_WERROR}>:/WX>)
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                 -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                                 $<$<BOOL:${TESSAVO_WERROR}>:-Werror>)
    endif()
endfunction()

# tessavo_add_test(name SOURCES a.cpp ... [LIBS lib ...] [ENV VAR=value ...] [TIMEOUT s])
# Tests run on the offscreen platform unless ENV says otherwise.
function(tessavo_add_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    # The worker a test starts is the one this build made.
    target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS} tessavo_worker_location)
    tessavo_warnings(${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}")
endfunction()
