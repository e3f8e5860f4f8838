/*
 * Folds the ASCII letters of a name to upper case in place, so its length stays the same.
 */
#include "store/archive_name.h"

#include "platform/text_codec.h"

void UpperCaseArchiveName(std::string& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (platform::IsSjisLead(c)) {
            // A trail byte can equal a lowercase letter, so it is stepped over untouched.
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            name[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}
