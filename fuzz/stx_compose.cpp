// Character-picture files: a fuzzed file, or a fuzzed info tree packed
// with three small pictures, opened; every face of every cloth it names is
// composed and the first shown by a stand sprite for a few drawn frames.
// Bad data may only fail, never crash, hang or write outside a picture.
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/staging/support/stx_builder.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/root_job.h"
#include "display/bg_mng.h"
#include "fuzz_registry.h"
#include "modules/loader/picture_loaders.h"
#include "platform/clock.h"
#include "platform/window_system.h"
#include "staging/stx_sprite.h"

namespace {

// Bounds on the work one input may ask for.
constexpr size_t kMaxStands = 24;

struct Stage {
    platform::ManualClock clock{0};
    ref_ptr<IGCounter> counter;
    ref_ptr<IGBgMng> pictures;
    std::vector<stx_test::Member> members;
};

Stage* MakeStage() {
    if (!FuzzRegistryReady()) return nullptr;
    static Stage stage;
    RegisterPictureLoaders(GetInterfaceManager());
    stage.counter = ref_ptr<IGCounter>(new KestCounter());
    GetInterfaceManager()->SetInterface(KEY_Counter, stage.counter.get());
    stage.pictures = NewById<IGBgMng>(CLSID_KestBgMng);
    KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, stage.pictures.get());
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    stage.members = {{"a.pgx", stx_test::SolidPgx(8, 8, 0xFF204080u)},
                     {"b.pgx", stx_test::SolidPgx(4, 4, 0x80FF0000u)},
                     {"c.pgx", stx_test::SolidPgx(4, 2, 0xFF00FF00u)}};
    return &stage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Stage* stage = MakeStage();
    if (!stage || size < 1 || size > (1u << 24)) return 0;
    stx_test::Bytes file;
    if (data[0] & 1) {
        // The rest is the info tree; the archive around it is sound.
        std::vector<stx_test::Member> members = stage->members;
        members.insert(members.begin(), stx_test::Member("info", stx_test::Bytes(data + 1, data + size)));
        file = stx_test::ArchiveBytes(members);
    } else {
        file.assign(data + 1, data + size);
    }
    ref_ptr<KestStxFile> stx(new KestStxFile());
    if (FAILED(stx->Open(stx_test::Over(file).get()))) return 0;

    std::string first_cloth;
    int32_t first_face = 0;
    std::vector<StxStandName> stands = stx->ListStands();
    if (stands.size() > kMaxStands) stands.resize(kMaxStands);
    for (const StxStandName& stand : stands) {
        StxStandData composed;
        if (SUCCEEDED(stx->GetData(stand.cloth.c_str(), stand.face, &composed)) && first_cloth.empty()) {
            first_cloth = stand.cloth;
            first_face = stand.face;
        }
    }

    ref_ptr<KestRootJob> root(new KestRootJob());
    const SIZE frame = {96, 64};
    if (FAILED(root->InitDrawTarget(&frame))) return 0;
    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    sprite->SetRandomSource([] { return 1234; });
    sprite->SetFile(stx.get());
    sprite->STX_SetStand(first_cloth.c_str(), first_face);
    root->AddChild(sprite.get(), 0);
    for (uint32_t step : {0u, 2000u, 1300u, 60u, 130u}) {
        stage->clock.Advance(step);
        stage->counter->Update();
        root->RunFrame();
    }
    root->DetachAll();
    return 0;
}
