/*
 * Keeps pictures and undefined entries in separate sets, so a repeat returns false before anything
 * is written.
 */
#include "staging/missing_picture_log.h"

#include "core/data_notice.h"
#include "core/diag.h"

bool MissingPictureLog::Note(const std::string& name, const std::string& where) {
    if (!names_.insert(name).second) return false;
    WriteLog(SystemLog(), "%s[PictureNotLoaded:%s]", where.c_str(), name.c_str());
    return true;
}

bool MissingPictureLog::NoteUndefined(const std::string& said, const std::string& where) {
    // The place is not part of the key: the same words from elsewhere stay silent.
    if (!undefined_.insert(said).second) return false;
    return NoteDataProblem(where + said);
}

MissingPictureLog& MissingPlanePictures() {
    static MissingPictureLog log;
    return log;
}
