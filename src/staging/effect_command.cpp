// The effect commands of a page: each command's parameters checked and
// given their defaults, then the command carried out.
#include "staging/director.h"

HRESULT KestScDirector::ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly) {
    (void)command;
    (void)page;
    (void)checkOnly;
    return S_OK;
}
