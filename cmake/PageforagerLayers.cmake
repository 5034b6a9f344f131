# One static library per layer, named pf_<folder>. A layer's sources are every
# .cpp and .h below its folder; a layer without sources yet has no target, and
# the layers above it simply do not link it. Each layer names the layers (and
# packages) below it that it may use, so a wrong include fails to link.

set(PF_LAYERS "" CACHE INTERNAL "layers that have a target, bottom first")

function(pf_add_layer name)
    cmake_parse_arguments(L "" "" "LAYERS;PACKAGES" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    list(FILTER sources EXCLUDE REGEX "/CMakeLists.txt$")
    if(NOT sources)
        return()
    endif()
    add_library(pf_${name} STATIC ${sources})
    target_include_directories(pf_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    foreach(layer IN LISTS L_LAYERS)
        if(TARGET pf_${layer})
            target_link_libraries(pf_${name} PUBLIC pf_${layer})
        endif()
    endforeach()
    target_link_libraries(pf_${name} PUBLIC ${L_PACKAGES})
    set(PF_LAYERS ${PF_LAYERS} ${name} CACHE INTERNAL "")
endfunction()

# Every layer that has a target, for test, benchmark and fuzz executables.
function(pf_link_all_layers target)
    foreach(layer IN LISTS PF_LAYERS)
        target_link_libraries(${target} PRIVATE pf_${layer})
    endforeach()
endfunction()
