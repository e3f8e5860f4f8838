/*
 * Opens a story table by name, trying the ".csv" first and the ".bcs" only when that fails, and
 * can report the path used.
 */
#include "scenario/table_source.h"

#include "store/stream_mng.h"

ref_ptr<IGStream> OpenScenarioTable(const std::string& name, std::string* path) {
    const std::string base = "scenario/" + name;
    ref_ptr<IGStream> stream = OpenStream((base + ".csv").c_str());
    std::string opened = base + ".csv";
    if (!stream) {
        stream = OpenStream((base + ".bcs").c_str());
        if (stream) opened = base + ".bcs";
    }
    if (path) *path = opened;
    return stream;
}
