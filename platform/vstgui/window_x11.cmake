# The toolkit's X11 window: the window backend of the Linux module.
find_package(X11 REQUIRED)
add_library(vstgui_window_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/window_x11.cpp)
target_include_directories(vstgui_window_x11 PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vstgui_window_x11 PUBLIC X11::X11)
vorpelix_warnings(vstgui_window_x11)
