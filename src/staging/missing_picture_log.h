// Plane pictures whose files could not be loaded (missing, or refused by
// the picture manager, which says why in its own box), or that the tables
// do not define, each named once in the system log for the whole run: a
// page that keeps a missing background is loaded again by every change and
// transition, and one line is enough.
#pragma once
#include <set>
#include <string>

class MissingPictureLog {
public:
    // Writes "<where>[PictureNotLoaded:<name>]" to the system log the first
    // time name is noted; true when it wrote.
    bool Note(const std::string& name, const std::string& where);
    // Says "<where><said>" on standard error and in the system log the
    // first time `said` is noted (the words the script check gives for a
    // number or id no table defines).
    bool NoteUndefined(const std::string& said, const std::string& where);

private:
    std::set<std::string> names_;
    std::set<std::string> undefined_;
};

// The run's one list.
MissingPictureLog& MissingPlanePictures();
