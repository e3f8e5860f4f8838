// KestEffectDistortion: an effector sprite over everything the director
// draws whose plug-in lays a grid over the picture beneath, moves each inner
// grid point on a small pulsing circle of its own and draws every cell back
// from the moved corners onto the regular grid, like a heat haze. The
// sprite's alpha blends the warped picture with the unwarped one.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "core/counter.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite_effector.h"

class IGBg;

class KestEffectDistortion : public KestSpriteEffector {
public:
    struct GridPoint {
        bool fixedX = false;  // first or last column
        bool fixedY = false;  // first or last row
        int32_t restX = 0, restY = 0;
        float radius = 0;
        float radiusSpeed = 0;   // rad/ms
        float phase = 0;         // rad
        float angularSpeed = 0;  // rad/ms
        int32_t x = 0, y = 0;
    };

    class DistortionPlugin final : public kest_unknown<IGEffectorPlugin> {
    public:
        DistortionPlugin(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate);

        int32_t GetFlags() override;
        void Attach(KestSpriteEffector* effector) override;
        void Detach() override;
        // Builds the grid over the first picture it is given, then moves
        // the points; always true.
        bool Update(IGBg* source) override;
        void BeginDraw(IGBg*, IGBg*) override {}
        void Draw(IGBg* target, const RECT* clip, IGBg* source) override;

        // Draws three values per grid point (phase, angular speed, radius
        // speed) when the grid is built; the program's sequence by default.
        void SetRandomSource(std::function<int()> next) { random_ = std::move(next); }

        int32_t GetCellWidth() const { return cell_width_; }
        int32_t GetCellHeight() const { return cell_height_; }
        int32_t GetColumns() const { return columns_; }
        int32_t GetRows() const { return rows_; }
        const std::vector<GridPoint>& GetPoints() const { return points_; }

    private:
        void BuildGrid(int32_t width, int32_t height);

        int32_t cell_width_;
        int32_t cell_height_;
        int32_t columns_ = 0;
        int32_t rows_ = 0;
        float radius_rate_;
        float speed_rate_;
        std::vector<GridPoint> points_;
        // Not counted: the effector holds this plug-in.
        KestSpriteEffector* effector_ = nullptr;
        ref_ptr<IGBg> picture_;
        KestTimeCounter clock_;
        std::function<int()> random_;
    };

    // Cells narrower or lower than kMinCell are made kMinCell: a zero cell
    // has no grid, and tiny ones cost a quad per few pixels every frame.
    static constexpr int32_t kMinCell = 8;

    KestEffectDistortion(int32_t cellWidth, int32_t cellHeight, float radiusRate, float speedRate);
    ~KestEffectDistortion() override = default;

    DistortionPlugin* GetDistortionPlugin() { return distortion_.get(); }

private:
    ref_ptr<DistortionPlugin> distortion_;
};
