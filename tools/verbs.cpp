/*
 * Keeps the verb list in a function-local static, built on first call, so registrars in any source
 * file can add to it during static initialization, whatever their order.
 */
#include "tools/verbs.h"

std::vector<BrumeToolVerb>& BrumeToolVerbs() {
    static std::vector<BrumeToolVerb> verbs;
    return verbs;
}
