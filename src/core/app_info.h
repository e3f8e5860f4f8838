// What the program tells the engine about itself before it starts.
#pragma once
#include <string>

struct KestAppInfo {
    std::string title = "KEST2 APP";
    std::string class_name;
    std::string third_name;  // kept for the record's layout; nothing reads it
    std::string module_folder = "./module/";
    int width = 800;
    int height = 600;
    bool ask_before_closing = false;
    bool use_sse = true;
    bool use_d3d = false;
    bool no_resolution_change_fullscreen = false;
};
