// KestCsvRead: one table of typed cells read from CSV text (code page 932,
// rows ended by CR LF or CR, or by LF in a text with no CR before the line
// ends after its last row; any of them ends the last row) or from its
// packed "BCS" form, and written back in that form.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/kest_object.h"

class IGStream;

enum KestCsvCellType : uint32_t {
    KEST_CSV_EMPTY = 0,
    KEST_CSV_INT = 1,
    KEST_CSV_REAL = 2,
    KEST_CSV_STRING = 3,
};

// Why a text did not read as a table.
enum class KestCsvFault {
    kNone,
    kByteOrderMark,  // begins with the UTF-8 byte order mark
    kNotShiftJis,    // UTF-8 text, not code page 932
    kOpenQuote,      // a quoted cell runs to the end of the text
    kStrayQuote,     // a quote where a cell cannot have one
    kMixedLineEnds,  // a LF alone where a row of CR rows would end, or a CR row among LF rows
    kLoneCr,         // a CR alone inside a table of CR LF rows
    kTooLarge,
};

// A byte that begins a double-byte character, read with the comma, CR, LF
// or quote after it as its second byte. Text that is not Shift-JIS there
// (a Windows-1252 quote) puts the cell or row end later than meant.
struct KestCsvStrayLead {
    int32_t row = 0;
    uint8_t lead = 0;
    uint8_t trail = 0;
};

// A LF alone outside quotes in a text whose rows end with a CR: cell text
// (a LF right after a comma is passed over, before the cell `column`).
struct KestCsvLoneLf {
    int32_t row = 0;
    int32_t column = 0;
};

// One cell as stored: the low byte of type is the kind; value is the integer,
// the single-precision bits or the pool offset.
struct KestCsvCell {
    uint32_t type = 0;
    uint32_t value = 0;

    uint32_t Kind() const { return type & 0xFFu; }
    int32_t AsInt() const { return static_cast<int32_t>(value); }
    float AsReal() const;
};

// count cells starting at cell table index first.
struct KestCsvRow {
    int32_t count = 0;
    int32_t first = 0;
};

class KestCsvRead : public KestObject {
public:
    KestCsvRead() = default;
    ~KestCsvRead() override;

    void Clear();

    int32_t GetRowCount() const { return row_count_; }
    int32_t GetWidestRow() const { return widest_row_; }
    int32_t GetCellCount() const { return cell_count_; }
    int32_t GetRowWidth(int32_t row) const;

    // Null when the row or the column is out of range.
    const KestCsvCell* GetCell(int32_t column, int32_t row) const;
    uint32_t GetCellType(int32_t column, int32_t row) const;
    std::string GetCellString(int32_t column, int32_t row) const;
    float GetCellReal(int32_t column, int32_t row) const;
    int32_t GetCellInt(int32_t column, int32_t row) const;
    // The pooled text of a string cell; "" for an offset outside the pool.
    const char* GetPoolString(const KestCsvCell& cell) const;
    // A real cell's text as the CSV text wrote it ("7.0", not the "%f"
    // text 7.000000), without its quotes; "" for any other cell, and for
    // every cell of a table read from its packed form, which keeps none.
    std::string GetRealCellSource(int32_t column, int32_t row) const;

    // text must end with a zero byte. Pass 0 counts and sizes, pass 1 fills.
    bool ParseCsvText(const char* text, int pass);
    bool LoadBcs(const uint8_t* bytes, uint32_t size);
    bool SaveBcs(IGStream* target) const;
    // Binary form first, then text. False only when the text does not parse.
    bool Load(IGStream* stream);
    // Through the stream manager; false when the name does not open.
    bool LoadFile(const char* name);
    // What the last failed text read found, and the row it was found in.
    KestCsvFault Fault() const { return fault_; }
    int32_t FaultRow() const { return fault_row_; }
    // The fault in a few words (ASCII), naming its row where it has one,
    // and a stray lead byte that took a quote of the cell at fault (its
    // closing quote, most likely); "" without one.
    std::string FaultText() const;
    // The stray lead bytes of the text read, in order; they are read whole
    // with what follows them, as tables always were.
    const std::vector<KestCsvStrayLead>& StrayLeads() const { return stray_leads_; }
    // The LFs alone of the text read, in order.
    const std::vector<KestCsvLoneLf>& LoneLfs() const { return lone_lfs_; }
    // False when a LF alone stands where it cannot be cell text, so a row
    // pasted from a copy with LF line ends most likely ran into the next:
    // in the first row, in a row wider than the first, or in a column
    // holds_text refuses. Fault() is then kMixedLineEnds, at that row (in
    // a text of LF rows, the first among them, at its first CR row).
    bool AcceptLoneLfs(const std::function<bool(int32_t column)>& holds_text);
    // The first stray lead byte in a few words (ASCII) with its row, and the
    // rows of the others; "" without one.
    std::string StrayLeadText() const;

    const std::vector<char>& Pool() const { return pool_; }
    const std::vector<KestCsvRow>& Rows() const { return rows_; }
    const std::vector<KestCsvCell>& Cells() const { return cells_; }

    static constexpr uint32_t kBcsHeaderSize = 24;

private:
    // "; the byte ... takes the quote after it ..." for the fault's stray
    // lead byte; "" without one.
    std::string QuoteTakenText() const;
    // Sets the fault of a LF alone where a row would end, at row; false.
    bool MixedLineEnds(int32_t row);

    int32_t widest_row_ = 0;
    int32_t row_count_ = 0;
    int32_t cell_count_ = 0;
    KestCsvFault fault_ = KestCsvFault::kNone;
    int32_t fault_row_ = 0;
    bool crlf_rows_ = true;        // the text's rows end with CR LF, not CR alone
    // A mixed fault of the text read is named as in a table of LF rows, at
    // the first row that ends with CR LF (odd_cr_lf_) or CR.
    bool lf_rows_named_ = false;
    int32_t lf_rows_odd_row_ = 0;
    bool odd_cr_lf_ = false;
    KestCsvStrayLead fault_lead_;  // lead 0: none
    std::vector<char> pool_;
    std::vector<KestCsvRow> rows_;
    std::vector<KestCsvCell> cells_;
    std::vector<KestCsvStrayLead> stray_leads_;
    std::vector<KestCsvLoneLf> lone_lfs_;
    std::map<int32_t, std::string> real_sources_;  // by cell index
};

// True when the bytes hold a character of more than one byte and are all
// well-formed UTF-8: Shift-JIS text with any Japanese in it never is.
bool KestCsvLooksUtf8(const char* text, size_t size);

// Reads a decimal number the way the table's getters read a string cell.
float KestCsvTextToReal(const char* text);
int32_t KestCsvTextToInt(const char* text);
