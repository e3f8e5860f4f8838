// The registry this program or module uses: the program's own, made by
// CreateInterfaceManager, or in a module the host's, which the module's
// entry is handed. Kept apart from the registry class, so a module links the
// pointer and its entry without the class and all the class reaches (the
// leak tracker, message boxes, the window system).
#pragma once

class IGInterfaceMng;

// Points this binary at a registry (null: none).
void SetCurrentInterfaceManager(IGInterfaceMng* manager);
