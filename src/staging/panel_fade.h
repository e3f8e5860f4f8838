// The panel transition: the old scene breaks into square panels that turn,
// grow and fade one after another in one of eight orders, over the new
// scene.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "display/scene_fader.h"

struct PanelRecord {
    int32_t centerX = 0, centerY = 0;
    int32_t delay = 0;  // ms after the start when the panel begins to move
    uint8_t opacity = 255;
    std::array<POINT, 4> source{};       // the cell in the work picture
    std::array<POINT, 4> destination{};  // on screen, from the last Update
};

// The eight orders: 6 rows of 8 entries; a higher entry starts later.
extern const int32_t kPanelOrders[8][48];

class SfPanelFade : public kest_unknown<IGFaderPlugin> {
public:
    // A pattern outside 0 to 7 uses pattern 0.
    explicit SfPanelFade(int pattern) : pattern_(pattern) {}

    int32_t GetFlags() override { return 0x3001; }
    HRESULT Begin(int durationMs, IGBg* oldFrame) override;
    HRESULT SetNewFrame(int, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override;

    int32_t GetCellSize() const { return cell_; }
    int32_t GetPanelTime() const { return panel_time_; }
    int32_t GetSpread() const { return spread_; }
    IGBg* GetWorkPicture() { return work_.get(); }
    // In draw order: the panel that starts last first.
    const std::vector<PanelRecord>& GetPanels() const { return panels_; }

private:
    // Turns, grows and fades a panel for u ms of its own movement.
    void Place(PanelRecord& panel, int64_t u) const;

    int32_t cell_ = 0;
    int32_t panel_time_ = 0;
    int32_t spread_ = 0;
    ref_ptr<IGBg> work_;
    std::vector<PanelRecord> panels_;
    int pattern_;
};
