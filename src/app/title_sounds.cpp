/*
 * Registers the interface sounds under their fixed ids; a null manager is skipped.
 */
#include "app/title_sounds.h"

#include "sound/se_mng.h"

void RegisterInterfaceSounds(IGSeMng* se) {
    if (!se) return;
    se->Register(0, "se/se_select01.wav", 1);
    se->Register(1, "se/se_confirm01.wav", 1);
}
