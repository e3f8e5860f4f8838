/*
 * Registers the picture loaders, then makes a picture manager and keeps it published under
 * KEY_BgMng until destruction.
 */
#include "tools/picture_readers.h"

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "modules/loader/picture_loaders.h"

namespace brumetool {

PictureReaders::PictureReaders() {
    RegisterPictureLoaders(GetInterfaceManager());
    mng_ = NewById<IGBgMng>(CLSID_KestBgMng);
    KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, mng_.get());
}

// Unpublished first; mng_ drops its reference afterwards.
PictureReaders::~PictureReaders() { KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, nullptr); }

}  // namespace brumetool
