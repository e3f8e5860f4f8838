#include "tools/paint_recipe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "display/bg.h"
#include "platform/text_codec.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/font_set_definition.h"

namespace brumetool {

namespace {

constexpr int kSamples = 4;  // per axis, for the shapes' edges

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // 0..255, straight alpha
};

class Canvas : public PaintCanvas {
public:
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void Set(int x, int y, const Rgba& c) { px[size_t(y) * w + x] = Pack(c); }
    // Straight-alpha "over" of colour c with coverage cov (0..1).
    void Over(int x, int y, const Rgba& c, double cov) {
        const double sa = c.a / 255.0 * cov;
        if (sa <= 0) return;
        uint32_t& d = px[size_t(y) * w + x];
        const double da = (d >> 24) / 255.0;
        const double oa = sa + da * (1 - sa);
        auto ch = [&](double s, int shift) {
            const double dv = (d >> shift) & 0xFF;
            return (s * sa + dv * da * (1 - sa)) / oa;
        };
        Rgba o{ch(c.r, 16), ch(c.g, 8), ch(c.b, 0), oa * 255.0};
        d = Pack(o);
    }
    static uint32_t Pack(const Rgba& c) {
        auto b = [](double v) { return uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
        return (b(c.a) << 24) | (b(c.r) << 16) | (b(c.g) << 8) | b(c.b);
    }
};

struct Area {
    int x0, y0, x1, y1;  // clipped, exclusive ends
};

// One recipe line split into words; quoted texts keep their spaces.
bool SplitWords(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string w;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '\\' && i < line.size()) {
                    w += line[i++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    w += c;
                }
            }
            if (!closed) return false;
            quoted.push_back(true);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w += line[i++];
            quoted.push_back(false);
        }
        words.push_back(w);
    }
    return true;
}

class Painter {
public:
    Painter(KestFontMaker* maker, int max_side) : maker_(maker), max_side_(max_side) {}

    // False with error set for the first bad line.
    bool Run(std::istream& in, std::string& error) {
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            words_.clear();
            quoted_.clear();
            size_t first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos || line[first] == '#') continue;
            if (!SplitWords(line, words_, quoted_)) return Fail(error, number, "a text is not closed");
            at_ = 1;
            if (!Command(words_[0])) return Fail(error, number, why_.empty() ? "bad arguments for " + words_[0] : why_);
        }
        if (canvas_.w == 0) return Fail(error, number, "no canvas");
        return true;
    }
    Canvas& canvas() { return canvas_; }

private:
    bool Fail(std::string& error, int line, const std::string& why) {
        error = "line " + std::to_string(line) + ": " + why;
        return false;
    }
    bool Done() const { return at_ == words_.size(); }
    bool Int(int& v) {
        if (at_ >= words_.size() || quoted_[at_]) return false;
        const std::string& s = words_[at_];
        char* end = nullptr;
        long n = std::strtol(s.c_str(), &end, 10);
        if (s.empty() || *end || n < -100000 || n > 100000) return false;
        v = int(n);
        ++at_;
        return true;
    }
    bool Colour(Rgba& c) {
        if (at_ >= words_.size() || quoted_[at_]) return false;
        const std::string& s = words_[at_];
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        unsigned v[4] = {0, 0, 0, 255};
        for (size_t k = 0; k < (s.size() - 1) / 2; ++k) {
            const char hi = s[1 + 2 * k], lo = s[2 + 2 * k];
            if (!std::isxdigit(static_cast<unsigned char>(hi)) || !std::isxdigit(static_cast<unsigned char>(lo)))
                return false;
            v[k] = unsigned(std::stoul(std::string{hi, lo}, nullptr, 16));
        }
        c = {double(v[0]), double(v[1]), double(v[2]), double(v[3])};
        ++at_;
        return true;
    }
    bool Text(std::string& t) {
        if (at_ >= words_.size() || !quoted_[at_]) return false;
        t = words_[at_++];
        return true;
    }
    bool Word(const char* w) {
        if (at_ < words_.size() && !quoted_[at_] && words_[at_] == w) {
            ++at_;
            return true;
        }
        return false;
    }
    // An optional area at the end; the whole canvas without one.
    bool OptArea(Area& a) {
        a = {0, 0, canvas_.w, canvas_.h};
        if (Done()) return true;
        int x, y, w, h;
        if (!Int(x) || !Int(y) || !Int(w) || !Int(h) || w < 0 || h < 0) return false;
        a = {std::max(x, 0), std::max(y, 0), std::min(x + w, canvas_.w), std::min(y + h, canvas_.h)};
        return Done();
    }

    bool Command(const std::string& name) {
        if (name == "canvas") return CanvasCmd();
        if (canvas_.w == 0) {
            why_ = "the recipe must start with canvas";
            return false;
        }
        if (name == "fill") return Fill();
        if (name == "gradient") return Gradient();
        if (name == "radial") return Radial();
        if (name == "rect") return RectCmd();
        if (name == "frame") return FrameCmd();
        if (name == "circle") return CircleCmd(false);
        if (name == "ring") return CircleCmd(true);
        if (name == "line") return LineCmd();
        if (name == "poly") return PolyCmd();
        if (name == "text") return TextCmd();
        if (name == "blur") return BlurCmd();
        if (name == "noise") return NoiseCmd();
        why_ = "unknown command " + name;
        return false;
    }

    bool CanvasCmd() {
        if (canvas_.w) {
            why_ = "a second canvas";
            return false;
        }
        int w, h;
        Rgba c;
        if (!Int(w) || !Int(h)) return false;
        if (!Done() && !Colour(c)) return false;
        if (!Done() || w < 1 || h < 1 || w > max_side_ || h > max_side_) {
            why_ = "a canvas is 1 to " + std::to_string(max_side_) + " pixels a side";
            return false;
        }
        canvas_.w = w;
        canvas_.h = h;
        canvas_.px.assign(size_t(w) * size_t(h), Canvas::Pack(c));
        return true;
    }
    bool Fill() {
        Rgba c;
        Area a;
        if (!Colour(c) || !OptArea(a)) return false;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) canvas_.Set(x, y, c);
        return true;
    }
    static Rgba Mix(const Rgba& a, const Rgba& b, double t) {
        return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    bool Gradient() {
        bool vertical;
        if (Word("v"))
            vertical = true;
        else if (Word("h"))
            vertical = false;
        else
            return false;
        Rgba from, to;
        Area a;
        if (!Colour(from) || !Colour(to) || !OptArea(a)) return false;
        const int span = vertical ? a.y1 - a.y0 : a.x1 - a.x0;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) {
                const int at = vertical ? y - a.y0 : x - a.x0;
                canvas_.Set(x, y, Mix(from, to, span > 1 ? double(at) / (span - 1) : 0.0));
            }
        return true;
    }
    bool Radial() {
        int cx, cy, r;
        Rgba in, out;
        if (!Int(cx) || !Int(cy) || !Int(r) || r < 1 || !Colour(in) || !Colour(out) || !Done()) return false;
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
                canvas_.Over(x, y, Mix(in, out, std::min(d, 1.0)), 1.0);
            }
        return true;
    }

    // Lays c over the pixels of the box, each by the share of its samples
    // inside the shape.
    template <class InsideFn>
    void Shape(double bx0, double by0, double bx1, double by1, const Rgba& c, InsideFn inside) {
        const int x0 = std::max(0, int(std::floor(bx0))), y0 = std::max(0, int(std::floor(by0)));
        const int x1 = std::min(canvas_.w, int(std::ceil(bx1)) + 1), y1 = std::min(canvas_.h, int(std::ceil(by1)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx)
                        hits += inside(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
                if (hits) canvas_.Over(x, y, c, double(hits) / (kSamples * kSamples));
            }
    }
    bool RectCmd() {
        int x, y, w, h;
        Rgba c;
        if (!Int(x) || !Int(y) || !Int(w) || !Int(h) || !Colour(c) || !Done()) return false;
        Shape(x, y, x + w, y + h, c, [&](double px, double py) { return px >= x && px < x + w && py >= y && py < y + h; });
        return true;
    }
    bool FrameCmd() {
        int x, y, w, h, t;
        Rgba c;
        if (!Int(x) || !Int(y) || !Int(w) || !Int(h) || !Int(t) || t < 1 || !Colour(c) || !Done()) return false;
        Shape(x, y, x + w, y + h, c, [&](double px, double py) {
            const bool outer = px >= x && px < x + w && py >= y && py < y + h;
            const bool inner = px >= x + t && px < x + w - t && py >= y + t && py < y + h - t;
            return outer && !inner;
        });
        return true;
    }
    bool CircleCmd(bool ring) {
        int cx, cy, r, t = 0;
        Rgba c;
        if (!Int(cx) || !Int(cy) || !Int(r) || r < 1) return false;
        if (ring && (!Int(t) || t < 1)) return false;
        if (!Colour(c) || !Done()) return false;
        const double outer = r * double(r), inner = ring ? std::max(0, r - t) * double(std::max(0, r - t)) : -1;
        Shape(cx - r, cy - r, cx + r, cy + r, c, [&](double px, double py) {
            const double d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
            return d <= outer && d > inner;
        });
        return true;
    }
    bool LineCmd() {
        int x1, y1, x2, y2, t;
        Rgba c;
        if (!Int(x1) || !Int(y1) || !Int(x2) || !Int(y2) || !Int(t) || t < 1 || !Colour(c) || !Done()) return false;
        const double half = t / 2.0, dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
        Shape(std::min(x1, x2) - half, std::min(y1, y2) - half, std::max(x1, x2) + half, std::max(y1, y2) + half, c,
              [&](double px, double py) {
                  double u = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0;
                  u = std::clamp(u, 0.0, 1.0);
                  const double ex = px - (x1 + u * dx), ey = py - (y1 + u * dy);
                  return ex * ex + ey * ey <= half * half;
              });
        return true;
    }
    bool PolyCmd() {
        Rgba c;
        if (!Colour(c)) return false;
        std::vector<double> xs, ys;
        while (!Done()) {
            int x, y;
            if (!Int(x) || !Int(y)) return false;
            xs.push_back(x);
            ys.push_back(y);
        }
        if (xs.size() < 3) return false;
        const auto [minx, maxx] = std::minmax_element(xs.begin(), xs.end());
        const auto [miny, maxy] = std::minmax_element(ys.begin(), ys.end());
        Shape(*minx, *miny, *maxx, *maxy, c, [&](double px, double py) {
            bool in = false;  // even-odd rule
            for (size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++) {
                if ((ys[i] > py) != (ys[j] > py) && px < (xs[j] - xs[i]) * (py - ys[i]) / (ys[j] - ys[i]) + xs[i])
                    in = !in;
            }
            return in;
        });
        return true;
    }

    static std::string Hex(const Rgba& c) {
        auto b = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", b(c.r), b(c.g), b(c.b), b(c.a));
        return buf;
    }
    bool TextCmd() {
        int x, y, size;
        Rgba c;
        std::string text, face = "ＭＳ ゴシック", edge;
        int align = 0;  // 0 left, 1 centre, 2 right
        if (!Int(x) || !Int(y) || !Int(size) || size < 4 || size > 256 || !Colour(c) || !Text(text)) return false;
        while (!Done()) {
            if (Word("centre")) {
                align = 1;
            } else if (Word("right")) {
                align = 2;
            } else if (Word("face")) {
                if (!Text(face)) return false;
            } else if (Word("edge")) {
                int n;
                Rgba ec;
                if (!Int(n) || n < 1 || n > 16 || !Colour(ec)) return false;
                edge = "<edge size=" + std::to_string(n) + " color=" + Hex(ec) + ">";
            } else {
                return false;
            }
        }
        ref_ptr<KestFont> font(new KestFont);
        if (FAILED(font->SetFont(size, platform::Utf8ToSjis(face).c_str(), KestFont::kDefaultSupersampling))) {
            why_ = "the face " + face + " is missing";
            return false;
        }
        KestFontStyle style;
        const std::string definition = "<font color=" + Hex(c) + ">" + edge;
        BuildFontStyle(definition.c_str(), &style);
        struct Placed {
            ref_ptr<IGBg> glyph;
            int x, y;
        };
        std::vector<Placed> placed;
        const std::string sjis = platform::Utf8ToSjis(text);
        int pen = 0;
        for (size_t i = 0; i < sjis.size();) {
            const auto lead = static_cast<unsigned char>(sjis[i]);
            const bool wide = platform::IsSjisLead(lead) && i + 1 < sjis.size();
            const int32_t code = wide ? (lead << 8) | static_cast<unsigned char>(sjis[i + 1]) : lead;
            i += wide ? 2 : 1;
            ref_ptr<IGBg> glyph;
            int32_t rect[4] = {};
            int16_t m[kGlyphMetricCount] = {};
            // The holder is filled when the call's statement ends.
            const HRESULT hr = maker_->RenderGlyph(code, font.get(), &style, glyph.out_ptr(), rect, m);
            if (FAILED(hr) || !glyph) continue;
            placed.push_back({glyph, pen - rect[0], -m[kGlyphAscent] - rect[1]});
            pen += m[kGlyphAdvance];
        }
        const int left = align == 0 ? x : align == 1 ? x - pen / 2 : x - pen;
        for (const Placed& p : placed) {
            IGBg* g = p.glyph.get();
            const SIZE* e = g->GetExtent();
            uint32_t** rows = g->GetRows();
            for (int gy = 0; gy < e->cy; ++gy)
                for (int gx = 0; gx < e->cx; ++gx) {
                    const int cx = left + p.x + gx, cy = y + p.y + gy;
                    if (!canvas_.Inside(cx, cy)) continue;
                    const uint32_t v = rows[gy][gx];
                    const Rgba s{double((v >> 16) & 0xFF), double((v >> 8) & 0xFF), double(v & 0xFF), double(v >> 24)};
                    canvas_.Over(cx, cy, s, 1.0);
                }
        }
        return true;
    }

    // Three box passes over premultiplied values, each pass a running sum
    // along rows then columns; edges repeat the area's border pixels.
    bool BlurCmd() {
        int r;
        Area a;
        if (!Int(r) || r < 1 || r > 200 || !OptArea(a)) return false;
        const int w = a.x1 - a.x0, h = a.y1 - a.y0;
        if (w <= 0 || h <= 0) return true;
        std::vector<double> ch[4];
        for (auto& c : ch) c.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = canvas_.px[size_t(a.y0 + y) * canvas_.w + a.x0 + x];
                const double al = v >> 24;
                const size_t i = size_t(y) * w + x;
                ch[0][i] = al;
                ch[1][i] = ((v >> 16) & 0xFF) * al;
                ch[2][i] = ((v >> 8) & 0xFF) * al;
                ch[3][i] = (v & 0xFF) * al;
            }
        std::vector<double> line;
        auto pass = [&](std::vector<double>& c, int n, int count, size_t step, size_t stride) {
            line.resize(size_t(n));
            for (int k = 0; k < count; ++k) {
                const size_t base = size_t(k) * stride;
                for (int i = 0; i < n; ++i) line[size_t(i)] = c[base + size_t(i) * step];
                double sum = 0;
                for (int i = -r; i <= r; ++i) sum += line[size_t(std::clamp(i, 0, n - 1))];
                for (int i = 0; i < n; ++i) {
                    c[base + size_t(i) * step] = sum / (2 * r + 1);
                    sum += line[size_t(std::min(i + r + 1, n - 1))] - line[size_t(std::max(i - r, 0))];
                }
            }
        };
        for (auto& c : ch)
            for (int p = 0; p < 3; ++p) {
                pass(c, w, h, 1, size_t(w));
                pass(c, h, w, size_t(w), 1);
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                const double al = ch[0][i];
                const Rgba o = al > 0 ? Rgba{ch[1][i] / al, ch[2][i] / al, ch[3][i] / al, al} : Rgba{};
                canvas_.Set(a.x0 + x, a.y0 + y, o);
            }
        return true;
    }

    bool NoiseCmd() {
        int seed, amount;
        Area a;
        if (!Int(seed) || !Int(amount) || amount < 0 || amount > 255 || !OptArea(a)) return false;
        uint32_t state = uint32_t(seed) * 2654435761u + 1u;
        for (int y = a.y0; y < a.y1; ++y)
            for (int x = a.x0; x < a.x1; ++x) {
                state = state * 1664525u + 1013904223u;
                const int delta = amount ? int((state >> 8) % uint32_t(2 * amount + 1)) - amount : 0;
                uint32_t& v = canvas_.px[size_t(y) * canvas_.w + x];
                auto add = [&](int shift) { return uint32_t(std::clamp(int((v >> shift) & 0xFF) + delta, 0, 255)) << shift; };
                v = (v & 0xFF000000u) | add(16) | add(8) | add(0);
            }
        return true;
    }

    KestFontMaker* maker_;
    int max_side_;
    Canvas canvas_;
    std::vector<std::string> words_;
    std::vector<bool> quoted_;
    size_t at_ = 0;
    std::string why_;
};

}  // namespace

bool PaintRecipe(std::istream& in, KestFontMaker* maker, int max_side, PaintCanvas& out, std::string& error) {
    Painter painter(maker, max_side);
    if (!painter.Run(in, error)) return false;
    out = painter.canvas();
    return true;
}

}  // namespace brumetool
