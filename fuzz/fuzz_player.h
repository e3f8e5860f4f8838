// A scenario player without a project, holding the fuzzed bytes as its one
// table "fuzz" (appended whether or not they read as a table), its reports
// kept off every output.
#pragma once
#include <cstddef>
#include <cstdint>

#include "scenario/scenario.h"
#include "store/stream.h"

inline ref_ptr<KestScenario> FuzzPlayerWithTable(const uint8_t* data, size_t size) {
    ref_ptr<KestScenario> player(new KestScenario());
    player->SetMessageOutput(nullptr, false);
    ref_ptr<KestMemStream> stream(new KestMemStream());
    stream->Write(data, static_cast<uint32_t>(size));
    stream->Seek(0);
    player->AppendFile(stream.get(), "fuzz");
    return player;
}
