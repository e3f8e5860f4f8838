// A save read as the save screens and the loader read it: the header part
// (information tree and thumbnail), the state tree, and a restore into a
// running player. The input is tried as it stands and once more with the
// magic and the checksum made right, so the sections behind the header
// are reached. A failed restore must leave the game as it was; a restored
// game must save and read back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "store/stream.h"

namespace {

KestScenario* Player() {
    static KestScenario* player = [] {
        auto* p = new KestScenario();
        p->SetMessageOutput(nullptr, false);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        p->Initialize(settings.get(), false);
        p->SetMessageOutput(nullptr, false);
        const char table[] = "%line%,%seq%,%text%\r\n1,@A,\r\n2,,a\r\n3,*s,\r\n4,,b\r\n5,&S,\r\n6,,c\r\n";
        ref_ptr<KestMemStream> stream(new KestMemStream());
        stream->Write(table, sizeof table - 1);
        stream->Seek(0);
        p->AppendFile(stream.get(), "fuzz");
        return p;
    }();
    return player;
}

void Exercise(KestScenario* player, std::vector<uint8_t>& bytes) {
    ref_ptr<KestMemStream> stream(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
    SaveHeader header;
    {
        ref_ptr<IGBg> thumbnail;
        ref_ptr<IGCDBNode> info;
        player->ReadSaveInfo(stream.get(), &header, thumbnail.out_ptr(), info.out_ptr());
    }
    stream->Seek(0);
    {
        ref_ptr<IGCDBNode> state;
        player->ReadSaveData(stream.get(), &header, state.out_ptr());
    }

    player->Reset("A");
    player->GetLocalCDB()->GetLong("fuzz_mark")->SetValue(7);
    stream->Seek(0);
    if (FAILED(player->RestoreState(stream.get()))) {
        // Untouched: the frame Reset made and the local tree's mark.
        IGCDBDataLong* mark = player->GetLocalCDB()->FindDataLong("fuzz_mark");
        if (player->IsStackEmpty() || !mark || mark->GetValue() != 7) __builtin_trap();
        return;
    }
    player->TakeSavePoint();
    ref_ptr<KestMemStream> again(new KestMemStream());
    if (FAILED(player->WriteSaveData(again.get(), "again"))) __builtin_trap();
    again->Seek(0);
    ref_ptr<IGCDBNode> state;
    if (FAILED(player->ReadSaveData(again.get(), nullptr, state.out_ptr()))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    KestScenario* player = Player();
    std::vector<uint8_t> bytes(data, data + size);
    Exercise(player, bytes);
    if (bytes.size() >= kSaveHeaderSize) {
        std::memcpy(bytes.data(), kSaveMagic, kSaveMagicSize);
        bytes[20] = 0;  // the player has no application name
        const uint32_t sum = SaveHeaderChecksum(bytes.data());
        for (int i = 0; i < 4; ++i) bytes[kSaveChecksumOffset + i] = uint8_t(sum >> (8 * i));
        Exercise(player, bytes);
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
