// The layout of a text sprite: lines broken by width at the places the
// line-break classes allow, justified or aligned, ruby centred over its
// base, lines stacked with their gaps, and each glyph's reveal start.
#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "sprite/text_container.h"
#include "sprite/text_sprite.h"

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// One ruby group, keyed by its first base glyph.
struct RubyGroup {
    int32_t ruby_width = 0;
    size_t first_base = kNone;
    size_t last_base = kNone;
    size_t first_ruby = kNone;
    size_t last_ruby = kNone;
    // Where the group's next ruby glyph must stand: ruby belongs to the
    // base it directly follows.
    size_t next_ruby = kNone;
    bool Whole() const { return last_base != kNone && first_ruby != kNone && last_ruby != kNone; }
};

}  // namespace

HRESULT KestTextSprite::Layout() {
    if (glyphs_.empty()) return S_OK;
    const int32_t ml = margins_[0], mt = margins_[1], mr = margins_[2], mb = margins_[3];
    const int32_t* size = GetSizePtr();
    int32_t W = Clamp32(int64_t{size[0]} - ml - mr);
    int32_t H = Clamp32(int64_t{size[1]} - mt - mb);
    bool grew = false;

    if (lines_.empty()) reveal_start_ = 0;
    for (KestTextGlyph& g : glyphs_) {
        g.placed = false;
        if (g.container) g.container->SetVisible(false);
    }
    lines_.clear();

    const size_t n = glyphs_.size();
    // Shifts the body glyphs of [line.first, end) right.
    auto shift_glyphs = [&](const KestTextLine& line, size_t end, auto shift_of) {
        int32_t k = 0;
        for (size_t j = line.first; j < end; ++j) {
            KestTextGlyph& g = glyphs_[j];
            if (!g.IsBody()) continue;
            g.line_x = Clamp32(int64_t{g.line_x} + shift_of(k));
            ++k;
        }
    };
    auto align = [&](const KestTextLine& line, size_t end) {
        if (line.alignment != 1 && line.alignment != 2) return;
        int32_t shift = Clamp32(int64_t{W} - line.width);
        if (line.alignment == 1) shift /= 2;
        if (shift == 0 || line.count == 0) return;
        shift_glyphs(line, end, [shift](int32_t) { return int64_t{shift}; });
    };
    auto justify = [&](const KestTextLine& line, size_t end) {
        if (!justify_) return align(line, end);
        if (line.count == 0) return;
        const int64_t free = int64_t{W} - line.width;
        const int64_t q = free / line.count, r = free % line.count;
        shift_glyphs(line, end, [q, r](int32_t k) { return k * q + std::min<int64_t>(k, r); });
    };

    KestTextLine line;
    uint32_t prev = 0;
    // The break point and the line as it was before the glyph there.
    size_t bp = 0;
    KestTextLine bp_line = line;
    std::map<size_t, RubyGroup> groups;
    RubyGroup* group = nullptr;

    for (size_t i = 0;;) {
        if (i >= n || (glyphs_[i].flags & kGlyphLineBreak)) {
            align(line, i);
            lines_.push_back(line);
            if (i >= n) break;
            line = KestTextLine{};
            line.first = line.last = i;
            prev = 0;
            bp = i;
            bp_line = line;
            ++i;
            continue;
        }
        KestTextGlyph* g = &glyphs_[i];
        if (g->flags & kGlyphRuby) {
            if (group && group->next_ruby == i) {
                if (g->flags & kGlyphRubyFirst) group->first_ruby = i;
                g->line_x = group->ruby_width;
                group->ruby_width = Clamp32(int64_t{group->ruby_width} + g->Advance());
                group->next_ruby = i + 1;
                line.last = i;
                if (g->flags & kGlyphRubyLast) {
                    group->last_ruby = i;
                    group = nullptr;
                }
            }
            ++i;
            continue;
        }

        int64_t x1 = int64_t{line.width} + g->Advance();
        if (!(g->flags & kGlyphNoBreakBefore) && !(prev & kGlyphNoBreakAfter)) {
            bp = i;
            bp_line = line;
        }
        if (!auto_width_) {
            if (x1 >= W) {
                if (W == 0) {
                    ShowErrorMessage(ErrorBox(), "%s", SJIS("テキストスプライトの幅が設定されていません"));
                    lines_.push_back(line);
                    return E_FAIL;
                }
                // Back to the break point, unless it is the line's first
                // glyph: then the line ends before this glyph, so that
                // every line takes at least one glyph and the walk ends.
                if (bp < i && bp_line.count > 0) {
                    line = bp_line;
                    i = bp;
                    g = &glyphs_[i];
                    group = nullptr;
                }
                justify(line, i);
                lines_.push_back(line);
                line = KestTextLine{};
                line.first = line.last = i;
                bp = i;
                bp_line = line;
                x1 = g->Advance();
            }
        } else if (x1 > W) {
            W = Clamp32(x1);
            grew = true;
        }
        if (g->flags & kGlyphBaseFirst) {
            RubyGroup& fresh = groups[i] = RubyGroup{};
            fresh.first_base = i;
            group = &fresh;
        }
        if ((g->flags & kGlyphBaseLast) && group && group->first_base != kNone) {
            group->last_base = i;
            group->next_ruby = i + 1;
        }
        const int32_t alignment = g->attrib ? g->attrib->alignment : 0;
        if (alignment >= kTextAlignLeft && alignment <= kTextAlignRight) line.alignment = alignment - 1;
        line.last = i;
        g->line_x = line.width;
        line.width = Clamp32(x1);
        line.ascent = std::max<int32_t>(line.ascent, g->metrics[kGlyphAscent]);
        line.descent = std::max<int32_t>(line.descent, g->metrics[kGlyphHeight] - g->metrics[kGlyphAscent]);
        line.height = line.ascent + line.descent;
        if (g->attrib) line.gap = std::max(line.gap, g->attrib->front.line_gap);
        ++line.count;
        prev = g->flags;
        ++i;
    }

    // Lines are contiguous: each runs up to the next one's first entry.
    auto line_end = [&](size_t k) { return k + 1 < lines_.size() ? lines_[k + 1].first : n; };

    // Places and times the glyphs along each line.
    std::vector<uint8_t> positioned(n, 0);
    const int32_t fade = current_.fade_time, delay = current_.char_delay;
    int64_t clock = 0;
    size_t group_first = kNone;
    auto time_glyph = [&](KestTextGlyph& g, int32_t start) {
        g.fade_time = fade;
        g.char_delay = delay;
        g.reveal_start = start;
        if (fade == 0 && delay == 0) g.shown = true;
    };
    for (size_t k = 0; k < lines_.size(); ++k) {
        const KestTextLine& l = lines_[k];
        for (size_t j = l.first, end = line_end(k); j < end; ++j) {
            KestTextGlyph& g = glyphs_[j];
            if (!g.IsBody()) continue;
            g.rect[0] = Clamp32(int64_t{g.line_x} - g.x_adjust + ml);
            g.rect[2] = Clamp32(int64_t{g.rect[0]} + g.Advance());
            g.rect[1] = Clamp32(int64_t{l.ascent} - g.metrics[kGlyphAscent] + mt);
            g.rect[3] = Clamp32(int64_t{g.rect[1]} + g.metrics[kGlyphHeight]);
            time_glyph(g, Clamp32(clock));
            if (!g.shown) clock = std::clamp<int64_t>(clock + int64_t{g.Advance()} * delay / 20, INT32_MIN, INT32_MAX);
            positioned[j] = 1;
            if (g.flags & kGlyphBaseFirst) group_first = j;
            if (!(g.flags & kGlyphBaseLast)) continue;
            auto found = groups.find(group_first);
            if (found == groups.end() || found->second.last_base != j || !found->second.Whole()) continue;
            const RubyGroup& rg = found->second;
            const KestTextGlyph& fb = glyphs_[rg.first_base];
            const int32_t x0 = Clamp32((int64_t{g.rect[2]} + fb.rect[0]) / 2 - rg.ruby_width / 2);
            const int32_t start = Clamp32(int64_t{fb.reveal_start} + (int64_t{g.reveal_start} - fb.reveal_start) / 2);
            for (size_t r = rg.first_ruby; r <= rg.last_ruby; ++r) {
                KestTextGlyph& rb = glyphs_[r];
                rb.rect[0] = Clamp32(int64_t{x0} + rb.line_x - rb.x_adjust);
                rb.rect[2] = Clamp32(int64_t{rb.rect[0]} + rb.Advance());
                rb.rect[1] = mt - rb.metrics[kGlyphAscent];
                rb.rect[3] = Clamp32(int64_t{rb.rect[1]} + rb.metrics[kGlyphHeight]);
                time_glyph(rb, start);
                positioned[r] = 1;
            }
        }
    }

    // Stacks the lines; lines past the height are placed all the same.
    int32_t y = 0;
    int32_t last_top = 0;
    overflow_ = false;
    for (size_t k = 0; k < lines_.size(); ++k) {
        const KestTextLine& l = lines_[k];
        if (int64_t{y} + l.height > H) {
            overflow_ = true;
            if (auto_height_) {
                H = Clamp32(int64_t{y} + l.height);
                grew = true;
            }
        }
        last_top = y;
        for (size_t j = l.first, end = line_end(k); j < end; ++j) {
            KestTextGlyph& g = glyphs_[j];
            if (!positioned[j]) continue;
            g.rect[1] = Clamp32(int64_t{g.rect[1]} + y);
            g.rect[3] = Clamp32(int64_t{g.rect[3]} + y);
            g.placed = true;
            if (g.container) {
                g.container->SetGlyphRect(g.rect);
                g.container->SetVisible(g.shown);
            }
        }
        y = Clamp32(int64_t{y} + l.height + l.gap);
    }

    // The caret follows the last glyph, or starts the next line when one
    // more glyph of its width would not fit. A last line with no glyph
    // (the text ended with a line break) has it at its start. A line that
    // ends in ruby counts from the group's last base: the reading sits
    // above the line and has its own advance.
    const KestTextLine& last = lines_.back();
    size_t gi = last.last;
    while (gi < n && gi > last.first && (glyphs_[gi].flags & kGlyphRuby)) --gi;
    if (gi >= n || !positioned[gi]) {
        caret_[0] = ml;
        caret_[1] = Clamp32(int64_t{last_top} + mt);
    } else {
        const KestTextGlyph& g = glyphs_[gi];
        if (int64_t{last.width} + g.Advance() > W) {
            caret_[0] = ml;
            caret_[1] = Clamp32(int64_t{g.rect[3]} + last.gap);
        } else {
            caret_[0] = Clamp32(int64_t{ml} + last.width);
            caret_[1] = g.rect[1];
        }
    }

    if (grew) {
        const int32_t grown[2] = {Clamp32(int64_t{W} + ml + mr), Clamp32(int64_t{H} + mt + mb)};
        SetSizePtr(grown);
    }
    return S_OK;
}
