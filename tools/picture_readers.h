// The picture loaders the program's loader module registers, and a picture
// manager published over them, while a verb runs: a verb then reads
// pictures as the program does.
#pragma once
#include "core/ref_ptr.h"
#include "display/bg_mng.h"

namespace brumetool {

class PictureReaders {
public:
    PictureReaders();
    ~PictureReaders();
    PictureReaders(const PictureReaders&) = delete;
    PictureReaders& operator=(const PictureReaders&) = delete;
    IGBgMng* get() const { return mng_.get(); }

private:
    ref_ptr<IGBgMng> mng_;
};

}  // namespace brumetool
