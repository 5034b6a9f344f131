# One static library per layer, named pf_<folder>. A layer's sources are every
# .cpp and .h below its folder; a layer without sources yet has no target, and
# the layers above it simply do not link it. Each layer names the layers (and
# packages) below it that it may use.
#
# A wrong include fails to compile, not only to link: a layer sees src/ through
# an include view of its own, a folder in the build tree holding links to its
# own folder and to the folders of the layers it names, and nothing else. So
# "page/..." included from kit/ is simply not found. Tests of a layer see the
# same view; the executable, benchmarks and fuzzers see every layer.

set(PF_LAYERS "" CACHE INTERNAL "layers that have a target, bottom first")

# Makes (once per configure) the include view named `view` holding links to
# the given layer folders, and answers its path in `out`.
function(pf_include_view view out)
    set(dir "${CMAKE_BINARY_DIR}/include-views/${view}")
    file(REMOVE_RECURSE "${dir}")
    file(MAKE_DIRECTORY "${dir}")
    foreach(layer IN LISTS ARGN)
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${layer}" "${dir}/${layer}" SYMBOLIC)
    endforeach()
    set(${out} "${dir}" PARENT_SCOPE)
endfunction()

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
    pf_include_view(${name} view ${name} ${L_LAYERS})
    target_include_directories(pf_${name} PRIVATE "${view}")
    set_target_properties(pf_${name} PROPERTIES PF_INCLUDE_VIEW "${view}")
    foreach(layer IN LISTS L_LAYERS)
        if(TARGET pf_${layer})
            target_link_libraries(pf_${name} PUBLIC pf_${layer})
        endif()
    endforeach()
    target_link_libraries(pf_${name} PUBLIC ${L_PACKAGES})
    set(PF_LAYERS ${PF_LAYERS} ${name} CACHE INTERNAL "")
endfunction()

# Every layer that has a target, for the executable, benchmarks and fuzzers,
# which see all of src/.
function(pf_link_all_layers target)
    foreach(layer IN LISTS PF_LAYERS)
        target_link_libraries(${target} PRIVATE pf_${layer})
    endforeach()
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()

# A test executable of one layer: it links that layer (and through it the
# layers below) and sees what the layer sees.
function(pf_link_layer_for_tests target layer)
    target_link_libraries(${target} PRIVATE pf_${layer})
    get_target_property(view pf_${layer} PF_INCLUDE_VIEW)
    target_include_directories(${target} PRIVATE "${view}")
endfunction()
