#include "platform/message_box_picture.h"

#include <algorithm>
#include <memory>

#include "platform/glyph_font.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"

namespace platform {

namespace box_picture {

constexpr int32_t kPpem = 16;
constexpr int kLineHeight = 22;
constexpr int kMargin = 20;          // around the text
constexpr int kMaxTextWidth = 560;   // longer lines wrap
constexpr int kMinWidth = 260;
constexpr int kButtonHeight = 28;
constexpr int kButtonMinWidth = 88;
constexpr int kButtonGap = 10;
constexpr int kBandPadding = 12;     // around the row of buttons
// A box fits a 600-line screen (the game's own full-screen mode) with its
// title bar: a longer text shows its first lines and a last one saying
// where the rest is (every box's text is in the log whole).
constexpr int kMaxHeight = 540;
constexpr int kMaxLines = (kMaxHeight - 2 * kMargin - kButtonHeight - 2 * kBandPadding) / kLineHeight;
constexpr uint32_t kTextGround = 0xFFFFFFFFu;
constexpr uint32_t kBandGround = 0xFFF0F0F0u;
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kButtonFace = 0xFFE1E1E1u;
constexpr uint32_t kButtonPressed = 0xFFCCE4F7u;
constexpr uint32_t kButtonEdge = 0xFFADADADu;
constexpr uint32_t kFocusEdge = 0xFF0078D7u;

// The face every box draws with, made once: the default Japanese face.
GlyphFont* Face() {
    static std::unique_ptr<GlyphFont> face = [] {
        LOGFONTA desc{};
        desc.lfHeight = kPpem;
        desc.lfCharSet = SHIFTJIS_CHARSET;
        return GlyphFont::Create(desc);
    }();
    return face.get();
}

// The codes of a Shift-JIS text, one per character.
std::vector<uint32_t> Codes(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsSjisLead(c) && i + 1 < text.size()) {
            out.push_back(uint32_t(c) << 8 | static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string CodeBytes(uint32_t code) {
    std::string s;
    if (code > 0xFF) s += static_cast<char>(code >> 8);
    s += static_cast<char>(code & 0xFF);
    return s;
}

// A code the face cannot draw shows as '?'.
bool LoadGlyph(uint32_t code, bool with_bitmap, GlyphImage* g) {
    GlyphFont* face = Face();
    if (!face) return false;
    return face->Load(code, with_bitmap, g) || face->Load('?', with_bitmap, g);
}

int Advance(uint32_t code) {
    GlyphImage g;
    return LoadGlyph(code, false, &g) ? g.advance : kPpem / 2;
}

int TextWidth(const std::string& text) {
    int w = 0;
    for (uint32_t code : Codes(text)) w += Advance(code);
    return w;
}

// Splits at line feeds (a CR before one goes with it), then wraps each line
// at kMaxTextWidth: after the last space that fits, else between characters.
// Past kMaxLines the last line shown says where the rest is.
std::vector<std::string> WrapLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // A line with text past kMaxLines cuts the text (empty ones at its end
    // would go).
    bool past = false;
    while (start <= text.size() && !past) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<uint32_t> codes = Codes(line);
        size_t first = 0;
        while (first < codes.size() && !past) {
            int w = 0;
            size_t cut = first, space = 0;
            while (cut < codes.size() && (cut == first || w + Advance(codes[cut]) <= kMaxTextWidth)) {
                w += Advance(codes[cut]);
                if (codes[cut] == ' ') space = cut + 1;
                ++cut;
            }
            if (cut < codes.size() && space > first) cut = space;
            std::string piece;
            for (size_t i = first; i < cut; ++i) piece += CodeBytes(codes[i]);
            out.push_back(piece);
            first = cut;
            past = out.size() > size_t(kMaxLines);
        }
        if (codes.empty()) out.push_back(std::string());
        start = end + 1;
    }
    while (out.size() > 1 && out.back().empty()) out.pop_back();
    if (past) {
        out.resize(kMaxLines);
        out.back().assign(SJIS("…（続きは log_system.txt にあります）"));
    }
    return out;
}

struct Canvas {
    std::vector<uint32_t>& px;
    int w, h;
    void Fill(int x, int y, int fw, int fh, uint32_t c) {
        for (int yy = std::max(y, 0); yy < std::min(y + fh, h); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + fw, w); ++xx) px[size_t(yy) * w + xx] = c;
    }
    void Frame(int x, int y, int fw, int fh, int thickness, uint32_t c) {
        Fill(x, y, fw, thickness, c);
        Fill(x, y + fh - thickness, fw, thickness, c);
        Fill(x, y, thickness, fh, c);
        Fill(x + fw - thickness, y, thickness, fh, c);
    }
    // Text with its baseline at y, starting at x.
    void Text(const std::string& text, int x, int y) {
        for (uint32_t code : Codes(text)) {
            GlyphImage g;
            if (!LoadGlyph(code, true, &g)) {
                x += kPpem / 2;
                continue;
            }
            for (int r = 0; r < g.rows; ++r)
                for (int col = 0; col < g.width; ++col)
                    if (g.bits[size_t(r) * g.pitch + col / 8] & (0x80 >> (col % 8)))
                        Fill(x + g.origin_x + col, y - g.origin_y + r, 1, 1, kInk);
            x += g.advance;
        }
    }
};

int Ascent() {
    GlyphFont* face = Face();
    return face ? face->Metrics().ascent : kPpem;
}

}  // namespace box_picture

using namespace box_picture;

// As a Japanese system's box labels them, in Shift-JIS as the box's text is.
const char* MessageBoxPicture::Label(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return SJIS("キャンセル");
        case IDABORT: return SJIS("中止");
        case IDRETRY: return SJIS("再試行");
        case IDIGNORE: return SJIS("無視");
        case IDYES: return SJIS("はい");
        case IDNO: return SJIS("いいえ");
        default: return "?";
    }
}

MessageBoxPicture::MessageBoxPicture(const std::string& text, const std::vector<int>& buttons)
    : lines_(WrapLines(text)) {
    int text_w = 0;
    for (const std::string& line : lines_) text_w = std::max(text_w, TextWidth(line));
    int row_w = 0;
    for (int id : buttons) {
        Button b;
        b.id = id;
        b.label = Label(id);
        b.w = std::max(kButtonMinWidth, TextWidth(b.label) + 24);
        b.h = kButtonHeight;
        row_w += (row_w ? kButtonGap : 0) + b.w;
        buttons_.push_back(b);
    }
    width_ = std::max({kMinWidth, text_w + 2 * kMargin, row_w + 2 * kBandPadding});
    const int band_top = 2 * kMargin + int(lines_.size()) * kLineHeight;
    height_ = band_top + kButtonHeight + 2 * kBandPadding;
    // The row keeps to the right, as system boxes do.
    int x = width_ - kBandPadding - row_w;
    for (Button& b : buttons_) {
        b.x = x;
        b.y = band_top + kBandPadding;
        x += b.w + kButtonGap;
    }
}

int MessageBoxPicture::ButtonAt(int x, int y) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return int(i);
    }
    return -1;
}

std::vector<uint32_t> MessageBoxPicture::Draw(int focused, int pressed) const {
    std::vector<uint32_t> px(size_t(width_) * height_, kBandGround);
    Canvas c{px, width_, height_};
    const int band_top = 2 * kMargin + int(lines_.size()) * kLineHeight;
    c.Fill(0, 0, width_, band_top, kTextGround);
    const int lift = (kLineHeight - kPpem) / 2;
    for (size_t i = 0; i < lines_.size(); ++i)
        c.Text(lines_[i], kMargin, kMargin + int(i) * kLineHeight + lift + Ascent());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        c.Fill(b.x, b.y, b.w, b.h, int(i) == pressed ? kButtonPressed : kButtonFace);
        if (int(i) == focused) c.Frame(b.x, b.y, b.w, b.h, 2, kFocusEdge);
        else c.Frame(b.x, b.y, b.w, b.h, 1, kButtonEdge);
        const int label_w = TextWidth(b.label);
        c.Text(b.label, b.x + (b.w - label_w) / 2, b.y + (b.h - kPpem) / 2 + Ascent());
    }
    return px;
}

}  // namespace platform
