# The child runner that the end-to-end tests and the listing benchmark share;
# included from both, defined once.
include_guard(GLOBAL)
add_library(zonefee_child_process STATIC ${CMAKE_CURRENT_LIST_DIR}/child_process.cpp)
target_include_directories(zonefee_child_process PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zonefee_child_process PRIVATE zonefee_build_options)
