// The picture-loader module ("loader.dll"): its entry joins the host's
// registry and registers the ".pgx", ".bmp", ".jpg" and ".png" loaders.
#include "core/interface_mng.h"
#include "modules/loader/picture_loaders.h"

KEST_DEFINE_INTERFACE_INIT_PROC(RegisterPictureLoaders(manager))
