// A mouse whose buttons and position a test sets, recording what the
// program asks of it.
#pragma once
#include <utility>
#include <vector>

#include "core/mouse.h"
#include "core/ref_counter.h"

class FakeMouse final : public kest_unknown<IGMouse> {
public:
    HRESULT AttachWindow(IGWindow*) override { return S_OK; }
    bool SetCursorHandle(HCURSOR) override { return true; }
    void SetUserFlag(bool) override {}
    bool GetSecondUserFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void SetCursorPosition(int x, int y, bool glide) override {
        moves.push_back({x, y});
        glided = glide;
    }
    void DisableThisFrame() override {}
    int GetButton(int index) override { return index == 0 ? buttons : 0; }
    int GetWheel() override { return 0; }
    const POINT* GetCursorPosition() override { return &pos; }
    bool IsMoved() override { return moved; }
    void MarkMoved() override {}
    void SetAutoHideTime(int ms) override { hide = ms; }
    void ResetIdleTime() override { ++idle_resets; }
    void Update(bool) override {}
    void DisableScaling() override {}
    void SetScaling(const RECT& a, const RECT& b) override {
        ++scalings;
        scale_a = a;
        scale_b = b;
    }

    // Puts the pointer somewhere as a user move.
    void MoveTo(int x, int y) {
        pos = {x, y};
        moved = true;
    }

    POINT pos{-1000, -1000};
    bool moved = false;
    // What GetButton(0) reports: 0x1 went down, 0x2 went up, 0x10 cancelled.
    int buttons = 0;
    int idle_resets = 0;
    int scalings = 0;
    RECT scale_a{}, scale_b{};
    std::vector<std::pair<int, int>> moves;  // cursor positions set, in order
    bool glided = false;
    int hide = -1;
};
