#include "store/csv_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <locale.h>

#include "platform/text_codec.h"

float KestCsvCell::AsReal() const {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

namespace {

bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int32_t ClampCount(int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
}

int32_t ClampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Optional sign and digits; the magnitude saturates so any length clamps.
int32_t ParseInt(const unsigned char* s, size_t n) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < n && IsDigit(s[i]); ++i) {
        if (v <= (int64_t(1) << 40)) v = v * 10 + (s[i] - '0');
    }
    return ClampToInt32(negative ? -v : v);
}

// strtof in the C locale: tables always write a decimal point, whatever
// locale the process runs in.
float CLocaleStrtof(const char* text) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return c_locale ? strtof_l(text, nullptr, c_locale) : std::strtof(text, nullptr);
}

float RealToFloatBits(const std::string& text) {
    return CLocaleStrtof(text.c_str());
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

int32_t RealToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}

// The cell text T (outer quotes of the raw cell already removed) is a number
// when every examined byte is a digit, one period or a leading sign.
bool IsNumeric(const unsigned char* t, size_t n) {
    int digits = 0, periods = 0, signs = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = t[i];
        if (c == '"') {
            if (i == 0 || i == n - 1) continue;
            c = t[++i];
        }
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.') {
            ++periods;
        } else if ((c == '+' || c == '-') && i == 0) {
            ++signs;
        } else {
            return false;
        }
    }
    return digits > 0 && periods <= 1 && signs <= 1;
}

// Builds one cell from its raw text r[0..n). With pool, the string text is
// written there; pool_len receives its length without the zero byte.
bool MakeCell(const unsigned char* r, size_t n, KestCsvCell& cell, char* pool, size_t& pool_len) {
    cell = KestCsvCell{};
    pool_len = 0;
    const unsigned char* t = r;
    size_t tn = n;
    if (n > 0 && r[0] == '"') {
        if (n < 2 || r[n - 1] != '"') return false;
        t = r + 1;
        tn = n - 2;
    }
    if (tn == 0) return true;
    const bool numeric = IsNumeric(t, tn);
    if (t[0] == '"') {
        if (tn < 2 || t[tn - 1] != '"') return false;
        ++t;
        tn -= 2;
    }
    if (numeric) {
        std::string text(reinterpret_cast<const char*>(t), tn);
        size_t periods = 0;
        for (char c : text) periods += c == '.';
        if (periods == 1) {
            cell.type = KEST_CSV_REAL;
            cell.value = FloatBits(RealToFloatBits(text));
        } else {
            cell.type = KEST_CSV_INT;
            cell.value = static_cast<uint32_t>(ParseInt(t, tn));
        }
        return true;
    }
    size_t out = 0;
    for (size_t i = 0; i < tn; ++i) {
        unsigned char c = t[i];
        if (platform::IsSjisLead(c) && i + 1 < tn) {
            if (pool) {
                pool[out] = static_cast<char>(c);
                pool[out + 1] = static_cast<char>(t[i + 1]);
            }
            out += 2;
            ++i;
        } else if (c == '"') {
            if (i + 1 >= tn || t[i + 1] != '"') return false;
            if (pool) pool[out] = '"';
            ++out;
            ++i;
        } else {
            if (pool) pool[out] = static_cast<char>(c);
            ++out;
        }
    }
    if (pool) pool[out] = '\0';
    pool_len = out;
    cell.type = KEST_CSV_STRING;
    return true;
}

// The line ends of a text outside quotes, scanned as the cells are, so a
// line end inside a quoted cell or taken as a double-byte character's
// second byte does not count. Every CR ends a row; the first CR alone that
// ends no last row is kept with its row.
struct LineEnds {
    int64_t cr_lf = 0;
    int64_t cr = 0;             // CR alone
    int64_t lf = 0;             // LF alone
    int64_t inner_crs = 0;      // CR LF and CR alone before the tail
    int64_t inner_cr_row = -1;  // the row the first CR alone ends, not the last
    // The first line ends with a LF alone, before the tail.
    bool lf_first = false;
    // The line that the first CR or CR LF ends, counting every line end.
    int64_t first_cr_line = -1;
    bool first_cr_lf = false;
    // Where the run of line ends after the last row's text begins.
    size_t tail = 0;
};

LineEnds ScanLineEnds(const unsigned char* s) {
    LineEnds ends;
    size_t tail = std::strlen(reinterpret_cast<const char*>(s));
    while (tail > 0 && (s[tail - 1] == '\r' || s[tail - 1] == '\n')) --tail;
    ends.tail = tail;
    bool quoted = false;
    for (size_t p = 0; s[p] != 0;) {
        const unsigned char c = s[p];
        if (c == '"') {
            if (quoted && s[p + 1] == '"') {
                p += 2;
                continue;
            }
            quoted = !quoted;
            ++p;
            continue;
        }
        if (!quoted && c == '\n') {
            if (ends.lf + ends.cr_lf + ends.cr == 0) ends.lf_first = p < tail;
            ++ends.lf;
            ++p;
            continue;
        }
        if (!quoted && c == '\r') {
            const int64_t row = ends.cr_lf + ends.cr;
            if (p < tail) ++ends.inner_crs;
            if (ends.first_cr_line < 0) {
                ends.first_cr_line = ends.lf + row;
                ends.first_cr_lf = s[p + 1] == '\n';
            }
            if (s[p + 1] == '\n') {
                ++ends.cr_lf;
                p += 2;
                continue;
            }
            ++ends.cr;
            if (p < tail && ends.inner_cr_row < 0) ends.inner_cr_row = row;
            ++p;
            continue;
        }
        p += (platform::IsSjisLead(c) && s[p + 1] != 0) ? 2 : 1;
    }
    return ends;
}

}  // namespace

bool KestCsvLooksUtf8(const char* text, size_t size) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    bool multibyte = false;
    for (size_t i = 0; i < size;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        uint32_t low;
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1, low = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, low = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, low = 0x10000;
        } else {
            return false;
        }
        if (size - i <= n) return false;
        uint32_t code = c & (0x3F >> n);
        for (size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        multibyte = true;
        i += n + 1;
    }
    return multibyte;
}

std::string KestCsvRead::FaultText() const {
    char row[64];
    std::snprintf(row, sizeof row, "%d", fault_row_);
    switch (fault_) {
        case KestCsvFault::kNone:
            return std::string();
        case KestCsvFault::kByteOrderMark:
            return "begins with a UTF-8 byte order mark; brumetool sjis writes it as Shift-JIS without one";
        case KestCsvFault::kNotShiftJis:
            return "is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS";
        case KestCsvFault::kOpenQuote:
            return std::string("has a quote opened in row ") + row + " that is never closed" + QuoteTakenText();
        case KestCsvFault::kStrayQuote:
            return std::string("has a quote in row ") + row + " that neither opens nor closes a quoted cell" +
                   QuoteTakenText();
        case KestCsvFault::kMixedLineEnds:
            if (lf_rows_named_)
                return std::string("has mixed line ends: its rows end with LF alone, but row ") + row +
                       " ends with " + (odd_cr_lf_ ? "CR LF" : "CR");
            return std::string("has mixed line ends: its rows end with ") + (crlf_rows_ ? "CR LF" : "CR") +
                   ", but row " + row + " holds a LF alone where a row would end";
        case KestCsvFault::kLoneCr:
            return std::string("has a CR alone in row ") + row +
                   ", where its rows end with CR LF (a CR alone ends a row)";
        case KestCsvFault::kTooLarge:
            return "is too large to be read";
    }
    return std::string();
}

std::string KestCsvRead::QuoteTakenText() const {
    if (fault_lead_.lead == 0) return std::string();
    char text[160];
    std::snprintf(text, sizeof text,
                  "; the byte 0x%02X in row %d takes the quote after it as the second byte of one character (is the "
                  "text Shift-JIS there?)",
                  unsigned(fault_lead_.lead), int(fault_lead_.row));
    return text;
}

std::string KestCsvRead::StrayLeadText() const {
    if (stray_leads_.empty()) return std::string();
    auto named = [](uint8_t trail) {
        switch (trail) {
            case ',': return "a comma";
            case '\r': return "a CR";
            case '\n': return "a LF";
            default: return "a quote";
        }
    };
    const KestCsvStrayLead& first = stray_leads_.front();
    char text[200];
    std::snprintf(text, sizeof text,
                  "has the byte 0x%02X in row %d before %s, which it takes as the second byte of one character "
                  "(is the text Shift-JIS there?)",
                  unsigned(first.lead), int(first.row), named(first.trail));
    std::string out = text;
    const size_t more = stray_leads_.size() - 1;
    if (more == 0) return out;
    // The rows of the others, a few of them: enough to find them by.
    std::vector<int32_t> rows;
    for (size_t i = 1; i < stray_leads_.size() && rows.size() <= 8; ++i)
        if (rows.empty() || rows.back() != stray_leads_[i].row) rows.push_back(stray_leads_[i].row);
    const bool others = rows.size() > 8;
    if (others) rows.pop_back();
    std::snprintf(text, sizeof text, "; %zu more such byte%s, in row%s ", more, more == 1 ? "" : "s",
                  rows.size() == 1 && !others ? "" : "s");
    out += text;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += (i + 1 == rows.size() && !others) ? " and " : ", ";
        out += std::to_string(rows[i]);
    }
    if (others) out += " and later ones";
    return out;
}

bool KestCsvRead::AcceptLoneLfs(const std::function<bool(int32_t column)>& holds_text) {
    const int32_t header = GetRowWidth(0);
    for (const KestCsvLoneLf& lf : lone_lfs_) {
        if (lf.row > 0 && GetRowWidth(lf.row) <= header && holds_text(lf.column)) continue;
        return MixedLineEnds(lf.row);
    }
    return true;
}

bool KestCsvRead::MixedLineEnds(int32_t row) {
    fault_ = KestCsvFault::kMixedLineEnds;
    fault_row_ = lf_rows_named_ ? lf_rows_odd_row_ : row;
    fault_lead_ = KestCsvStrayLead{};
    return false;
}

KestCsvRead::~KestCsvRead() { Clear(); }

void KestCsvRead::Clear() {
    pool_.clear();
    rows_.clear();
    cells_.clear();
    stray_leads_.clear();
    lone_lfs_.clear();
    real_sources_.clear();
    widest_row_ = 0;
    row_count_ = 0;
    cell_count_ = 0;
}

int32_t KestCsvRead::GetRowWidth(int32_t row) const {
    if (row < 0 || row >= row_count_ || static_cast<size_t>(row) >= rows_.size()) return 0;
    return rows_[row].count;
}

const KestCsvCell* KestCsvRead::GetCell(int32_t column, int32_t row) const {
    if (row < 0 || row >= row_count_ || static_cast<size_t>(row) >= rows_.size()) return nullptr;
    const KestCsvRow& r = rows_[row];
    if (column < 0 || column >= r.count) return nullptr;
    int64_t index = int64_t(r.first) + column;
    if (index < 0 || static_cast<uint64_t>(index) >= cells_.size()) return nullptr;
    return &cells_[static_cast<size_t>(index)];
}

uint32_t KestCsvRead::GetCellType(int32_t column, int32_t row) const {
    const KestCsvCell* c = GetCell(column, row);
    return c ? c->Kind() : KEST_CSV_EMPTY;
}

const char* KestCsvRead::GetPoolString(const KestCsvCell& cell) const {
    if (cell.value >= pool_.size()) return "";
    return pool_.data() + cell.value;
}

std::string KestCsvRead::GetRealCellSource(int32_t column, int32_t row) const {
    const KestCsvCell* c = GetCell(column, row);
    if (!c || c->Kind() != KEST_CSV_REAL) return std::string();
    const auto found = real_sources_.find(int32_t(c - cells_.data()));
    return found == real_sources_.end() ? std::string() : found->second;
}

std::string KestCsvRead::GetCellString(int32_t column, int32_t row) const {
    const KestCsvCell* c = GetCell(column, row);
    if (!c) return std::string();
    char buf[64];
    switch (c->Kind()) {
        case KEST_CSV_INT:
            std::snprintf(buf, sizeof buf, "%d", c->AsInt());
            return buf;
        case KEST_CSV_REAL: {
            // %f of a large single can need 48 characters.
            char big[80];
            std::snprintf(big, sizeof big, "%f", static_cast<double>(c->AsReal()));
            return big;
        }
        case KEST_CSV_STRING:
            return GetPoolString(*c);
        default:
            return std::string();
    }
}

float KestCsvRead::GetCellReal(int32_t column, int32_t row) const {
    const KestCsvCell* c = GetCell(column, row);
    if (!c) return 0.0f;
    switch (c->Kind()) {
        case KEST_CSV_INT:
            return static_cast<float>(c->AsInt());
        case KEST_CSV_REAL:
            return c->AsReal();
        case KEST_CSV_STRING:
            return KestCsvTextToReal(GetPoolString(*c));
        default:
            return 0.0f;
    }
}

int32_t KestCsvRead::GetCellInt(int32_t column, int32_t row) const {
    const KestCsvCell* c = GetCell(column, row);
    if (!c) return 0;
    switch (c->Kind()) {
        case KEST_CSV_INT:
            return c->AsInt();
        case KEST_CSV_REAL:
            return RealToInt(c->AsReal());
        case KEST_CSV_STRING:
            return KestCsvTextToInt(GetPoolString(*c));
        default:
            return 0;
    }
}

float KestCsvTextToReal(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (IsSpace(*s)) ++s;
    // Take the longest decimal prefix; strtof alone would also read hex,
    // "inf" and "nan", which a decimal reading does not.
    size_t n = 0;
    if (s[n] == '+' || s[n] == '-') ++n;
    size_t digits = 0;
    while (IsDigit(s[n])) ++n, ++digits;
    if (s[n] == '.') {
        ++n;
        while (IsDigit(s[n])) ++n, ++digits;
    }
    if (digits == 0) return 0.0f;
    if (s[n] == 'e' || s[n] == 'E') {
        size_t e = n + 1;
        if (s[e] == '+' || s[e] == '-') ++e;
        if (IsDigit(s[e])) {
            while (IsDigit(s[e])) ++e;
            n = e;
        }
    }
    std::string prefix(reinterpret_cast<const char*>(s), n);
    return CLocaleStrtof(prefix.c_str());
}

int32_t KestCsvTextToInt(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (IsSpace(*s)) ++s;
    return ParseInt(s, std::strlen(reinterpret_cast<const char*>(s)));
}

bool KestCsvRead::ParseCsvText(const char* text, int pass) {
    fault_ = KestCsvFault::kNone;
    fault_row_ = 0;
    fault_lead_ = KestCsvStrayLead{};
    lf_rows_named_ = false;
    if (!text) return false;
    const bool fill = pass != 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    // A text with a CR outside quotes ends its rows at each CR, and a LF
    // alone is cell text there (a line broken in a long cell); a text with
    // none, as Linux editors write them, ends its rows at each LF. CRs with
    // only line ends after them end the last row whatever the others end
    // with: a row appended by a Windows tool to a table of LF rows.
    const LineEnds ends = ScanLineEnds(s);
    const bool lf_rows = ends.inner_crs == 0;
    crlf_rows_ = ends.cr_lf >= ends.cr;
    // Most rows end with a LF alone and one with a CR: with the first among
    // the LF rows, a row pasted from a copy with CR LF line ends; or the
    // header alone, written by another tool. Read as CR rows, a LF stands
    // where no table takes one; the fault is named where its author counts
    // it, as LF rows count.
    lf_rows_named_ = !lf_rows && ends.lf > ends.cr_lf + ends.cr &&
                     (ends.lf_first || (ends.inner_crs == 1 && ends.first_cr_line == 0));
    lf_rows_odd_row_ = ClampCount(ends.first_cr_line);
    odd_cr_lf_ = ends.first_cr_lf;
    // A CR alone inside a table of CR LF rows ends a row in a cell: its rows
    // would split, and every later fault would be named wrongly. One that
    // ends the last row ends it as meant.
    if (crlf_rows_ && ends.inner_cr_row >= 0) {
        if (lf_rows_named_) return MixedLineEnds(0);
        fault_ = KestCsvFault::kLoneCr;
        fault_row_ = ClampCount(ends.inner_cr_row);
        return false;
    }

    // Pass 1 fills copies sized by pass 0, so a failure leaves the table.
    std::vector<char> pool;
    std::vector<KestCsvRow> rows;
    std::vector<KestCsvCell> cells;
    if (fill) {
        pool.assign(pool_.size(), '\0');
        rows.assign(rows_.size(), KestCsvRow{});
        cells.assign(cells_.size(), KestCsvCell{});
        if (rows.empty()) return false;
    }

    int64_t row_total = 0, cell_total = 0, widest = 0, row_cells = 0;
    uint64_t string_bytes = 0;
    size_t p = 0;
    std::vector<KestCsvStrayLead> stray;
    std::vector<KestCsvLoneLf> lone_lfs;
    std::map<int32_t, std::string> real_sources;
    size_t cell_stray = 0;  // the first stray lead byte of the cell being read
    auto row_now = [&row_total] {
        return static_cast<int32_t>(std::min<int64_t>(row_total, std::numeric_limits<int32_t>::max()));
    };
    auto fail = [this, &row_now, &stray, &cell_stray](KestCsvFault fault) {
        fault_ = fault;
        fault_row_ = row_now();
        // A quote taken by a lead byte leaves the cell's quotes unpaired:
        // that byte, not the quote, is what its author must mend.
        const bool quotes = fault == KestCsvFault::kOpenQuote || fault == KestCsvFault::kStrayQuote;
        for (size_t i = cell_stray; quotes && i < stray.size(); ++i) {
            if (stray[i].trail == '"') {
                fault_lead_ = stray[i];
                break;
            }
        }
        return false;
    };
    for (;;) {
        const size_t start = p;
        cell_stray = stray.size();
        const size_t cell_lfs = lone_lfs.size();
        bool quoted = false;
        for (;;) {
            const unsigned char c = s[p];
            if (!quoted) {
                if (c == 0 || c == ',' || c == '\r' || (c == '\n' && lf_rows)) break;
                // A LF alone with only line ends after it ends the last
                // row, as a CR there does: a row appended by a shell. (Not
                // the LF of a CR LF whose CR a lead byte took.)
                if (c == '\n' && p >= ends.tail && !(p > start && s[p - 1] == '\r')) break;
                if (c == '"') {
                    quoted = true;
                    ++p;
                    continue;
                }
                // The LF of a CR LF whose CR a lead byte took is no LF alone.
                if (c == '\n' && !(p > start && s[p - 1] == '\r'))
                    lone_lfs.push_back({row_now(), ClampCount(row_cells)});
            } else {
                if (c == 0) return fail(KestCsvFault::kOpenQuote);
                if (c == '"') {
                    if (s[p + 1] == '"') {
                        p += 2;
                    } else {
                        quoted = false;
                        ++p;
                    }
                    continue;
                }
            }
            // A lead byte never takes the terminating zero as its trail.
            if (platform::IsSjisLead(c) && s[p + 1] != 0) {
                // Kept whole, as stored tables were read, but noted: a cell
                // or row ends later than its author meant.
                const unsigned char t = s[p + 1];
                if (t == ',' || t == '\r' || t == '\n' || t == '"') stray.push_back({row_now(), c, t});
                p += 2;
            } else {
                ++p;
            }
        }

        KestCsvCell cell;
        size_t len = 0;
        if (!MakeCell(s + start, p - start, cell, nullptr, len)) {
            // A LF alone after a quoted cell, or before a quote in one, is
            // where a row ended in a copy with LF line ends: the quotes only
            // fail for it. Named at the first row when a LF stands there.
            if (lone_lfs.size() > cell_lfs) return MixedLineEnds(lone_lfs.front().row == 0 ? 0 : row_now());
            return fail(KestCsvFault::kStrayQuote);
        }
        if (fill && cell.type == KEST_CSV_STRING) {
            if (string_bytes + len + 1 > pool.size()) return false;
            MakeCell(s + start, p - start, cell, pool.data() + string_bytes, len);
        }
        if (cell.type == KEST_CSV_STRING) {
            cell.value = static_cast<uint32_t>(string_bytes);
            string_bytes += len + 1;
            if (string_bytes > std::numeric_limits<uint32_t>::max()) return fail(KestCsvFault::kTooLarge);
        }
        if (fill) {
            if (static_cast<uint64_t>(cell_total) >= cells.size() ||
                static_cast<uint64_t>(row_total) >= rows.size())
                return false;
            cells[static_cast<size_t>(cell_total)] = cell;
            rows[static_cast<size_t>(row_total)].count += 1;
            // Kept as written for what names the cell: its "%f" text is
            // not what its author typed.
            if (cell.type == KEST_CSV_REAL) {
                std::string_view source(reinterpret_cast<const char*>(s + start), p - start);
                while (source.size() >= 2 && source.front() == '"' && source.back() == '"')
                    source = source.substr(1, source.size() - 2);
                real_sources[static_cast<int32_t>(cell_total)] = std::string(source);
            }
        }
        ++cell_total;
        ++row_cells;
        if (cell_total > std::numeric_limits<int32_t>::max()) return fail(KestCsvFault::kTooLarge);

        const unsigned char d = s[p];
        if (d == ',') {
            ++p;
            // A LF right after a comma is passed over, before the next
            // cell; with LF line ends it ends the row, after an empty cell.
            if (!lf_rows && s[p] == '\n' && p < ends.tail) {
                lone_lfs.push_back({row_now(), ClampCount(row_cells)});
                ++p;
            }
            continue;
        }
        if (row_cells > widest) widest = row_cells;
        row_cells = 0;
        ++row_total;
        if (fill) {
            if (static_cast<uint64_t>(row_total) >= rows.size()) return false;
            rows[static_cast<size_t>(row_total)] = KestCsvRow{0, static_cast<int32_t>(cell_total)};
        }
        if (d == 0) break;
        // CR LF or CR ends the row; so does LF, with LF line ends or at
        // the end.
        ++p;
        if (d == '\r' && s[p] == '\n') ++p;
    }

    if (!fill) {
        if (string_bytes + static_cast<uint64_t>(widest) > std::numeric_limits<uint32_t>::max())
            return fail(KestCsvFault::kTooLarge);
        Clear();
        pool_.assign(static_cast<size_t>(string_bytes + widest), '\0');
        rows_.assign(static_cast<size_t>(row_total + 1), KestCsvRow{});
        cells_.assign(static_cast<size_t>(cell_total), KestCsvCell{});
    } else {
        if (static_cast<uint64_t>(row_total + 1) != rows.size() ||
            static_cast<uint64_t>(cell_total) != cells.size())
            return false;
        pool_.swap(pool);
        rows_.swap(rows);
        cells_.swap(cells);
        real_sources_.swap(real_sources);
    }
    stray_leads_.swap(stray);
    lone_lfs_.swap(lone_lfs);
    widest_row_ = static_cast<int32_t>(widest);
    row_count_ = static_cast<int32_t>(row_total);
    cell_count_ = static_cast<int32_t>(cell_total);
    return true;
}
