// Page rows built into the page node: pictures, stands with their costumes
// and faces, music, voice, text and effect lines, and what a page keeps of
// the one before it.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "core/sjis.h"
#include "scenario/overlap_picture.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

std::optional<int32_t> FoundLong(IGCDBNode* node, const char* path) {
    IGCDBDataLong* v = node->FindDataLong(path);
    return v ? std::optional<int32_t>(v->GetValue()) : std::nullopt;
}

std::optional<std::string> Text(IGCDBNode* node, const char* path) {
    IGCDBDataString* v = node->FindDataString(path);
    return v ? std::optional<std::string>(v->GetValue()) : std::nullopt;
}

std::vector<int32_t> Items(IGCDBNode* node, const char* path) {
    std::vector<int32_t> out;
    if (auto* a = dynamic_cast<IGCDBDataLongArray*>(node->FindData(path)))
        for (int i = 0; i < a->GetCount(); ++i) out.push_back(a->GetValue(i));
    return out;
}

int CountValues(IGCDBNode* node) {
    int n = 0;
    KestCDBIter* it = node->BeginData();
    while (node->NextData(it)) ++n;
    node->EndData(it);
    KestCDBIter* c = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(c)) n += CountValues(child);
    node->EndChildren(c);
    return n;
}

// Plays a table from label A and keeps a copy of every page as the director
// saw it.
class PageBuilding : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        director_->on_page = [this](IGCDBNode* page) {
            ref_ptr<IGCDBNode> copy = NewCDBNode();
            copy->CopyFrom(page);
            pages_.push_back(copy);
            return KEST_SC_SEQ_CONTINUE;
        };
    }
    // header: the columns after %line% and %seq%; rows: their cells, or a
    // command row's sequence cell and the cells after it.
    void Play(const std::string& header, const std::vector<std::string>& rows) {
        // Each play its own table and label: a table name is appended once.
        ++plays_;
        const std::string suffix = plays_ > 1 ? std::to_string(plays_) : "";
        std::vector<std::string> table{"%line%,%seq%," + header, "1,@A" + suffix + ","};
        int line = 2;
        for (const std::string& r : rows)
            table.push_back(std::to_string(line++) + (r.rfind("$", 0) == 0 ? "," : ",,") + r);
        ASSERT_EQ(Append(table, ("t" + suffix).c_str()), S_OK);
        pages_.clear();
        ASSERT_EQ(player_->Reset(("A" + suffix).c_str()), S_OK);
        ASSERT_EQ(player_->Run(director_.get()), S_OK);
    }
    IGCDBNode* Page(size_t i) { return i < pages_.size() ? pages_[i].get() : missing_.get(); }
    std::string Reports() { return StreamText(log_.get()); }

    ref_ptr<KestMemStream> log_;
    ref_ptr<RecordingDirector> director_;
    std::vector<ref_ptr<IGCDBNode>> pages_;
    int plays_ = 0;
    ref_ptr<IGCDBNode> missing_ = NewCDBNode();  // stands in for a page that never came
};

using V = std::vector<int32_t>;

TEST_F(PageBuilding, BackgroundFieldsChangeOnlyWhatTheyGive) {
    Play("%bg%,%text%", {",t0", "12,t1", "\"12,,40\",t2", "\",,,0.5\",t3", ",t4", "\"3,-7,8,1.25\",t5",
                         "\",,,-0.0001\",t6"});
    ASSERT_EQ(pages_.size(), 7u);
    // The page reset's values until a row gives a background.
    EXPECT_EQ(FoundLong(Page(0), "plane/bg/no"), 0);
    EXPECT_EQ(FoundLong(Page(0), "plane/bg/plane_info/alpha"), 0);
    EXPECT_EQ(Items(Page(0), "plane/bg/plane_info/zoom"), (V{4096, 4096}));

    EXPECT_EQ(FoundLong(Page(1), "plane/bg/no"), 12);
    EXPECT_EQ(FoundLong(Page(1), "plane/bg/plane_info/alpha"), 255);
    EXPECT_EQ(Items(Page(1), "plane/bg/plane_info/pos"), (V{0, 0}));

    EXPECT_EQ(Items(Page(2), "plane/bg/plane_info/pos"), (V{0, 40}));
    EXPECT_EQ(FoundLong(Page(3), "plane/bg/no"), 12);
    EXPECT_EQ(Items(Page(3), "plane/bg/plane_info/pos"), (V{0, 40}));
    EXPECT_EQ(Items(Page(3), "plane/bg/plane_info/zoom"), (V{2048, 2048}));
    // An empty cell keeps everything.
    EXPECT_EQ(FoundLong(Page(4), "plane/bg/no"), 12);
    EXPECT_EQ(Items(Page(4), "plane/bg/plane_info/zoom"), (V{2048, 2048}));
    EXPECT_EQ(FoundLong(Page(5), "plane/bg/no"), 3);
    EXPECT_EQ(Items(Page(5), "plane/bg/plane_info/pos"), (V{-7, 8}));
    EXPECT_EQ(Items(Page(5), "plane/bg/plane_info/zoom"), (V{5120, 5120}));
    // Truncated toward zero.
    EXPECT_EQ(Items(Page(6), "plane/bg/plane_info/zoom"), (V{0, 0}));
}

TEST_F(PageBuilding, ZoomIsReadInTheCLocaleAndSaturates) {
    const struct {
        const char* field;
        double value;
    } reals[] = {{"0.5", 0.5}, {"  -1.5e1x", -15.0}, {"+.25", 0.25}, {"3.", 3.0}, {"abc", 0.0}, {"", 0.0},
                 {"1,5", 1.0}, {"inf", 0.0}, {"1e999", HUGE_VAL}, {"1e-999", 0.0}, {"-1e999", -HUGE_VAL}};
    for (const auto& r : reals) EXPECT_EQ(ReadLeadingReal(r.field), r.value) << r.field;

    Play("%bg%,%text%", {"\",,,1e9\",big", "\",,,-1e30\",small", "\",,,2\",two"});
    EXPECT_EQ(Items(Page(0), "plane/bg/plane_info/zoom"), (V{INT_MAX, INT_MAX}));
    EXPECT_EQ(Items(Page(1), "plane/bg/plane_info/zoom"), (V{INT_MIN, INT_MIN}));
    EXPECT_EQ(Items(Page(2), "plane/bg/plane_info/zoom"), (V{8192, 8192}));
}

TEST_F(PageBuilding, EventPictureLivesForOnePage) {
    Play("%cg%,%text%", {",empty", "\"4,10,20,2\",shown", ",gone"});
    ASSERT_EQ(pages_.size(), 3u);
    // An empty cell still gives the plane its opacity, and nothing else.
    EXPECT_EQ(FoundLong(Page(0), "plane/cg/plane_info/alpha"), 255);
    EXPECT_EQ(CountValues(Page(0)->CreateNode("plane/cg")), 1);
    EXPECT_EQ(FoundLong(Page(1), "plane/cg/no"), 4);
    EXPECT_EQ(Items(Page(1), "plane/cg/plane_info/pos"), (V{10, 20}));
    EXPECT_EQ(Items(Page(1), "plane/cg/plane_info/zoom"), (V{8192, 8192}));
    EXPECT_EQ(FoundLong(Page(2), "plane/cg/no"), std::nullopt);
    EXPECT_EQ(CountValues(Page(2)->CreateNode("plane/cg")), 1);

    // Without the column no page has a cg node.
    Play("%text%", {"a"});
    EXPECT_EQ(Page(0)->FindNode("plane/cg"), nullptr);
}

TEST_F(PageBuilding, StandsKeepCostumesFacesAndPositions) {
    const std::string down = SJIS("↓");
    const std::string misaki = SJIS("美咲");
    Play("%st0_name%,%st0_face%,%st0_pos%,%st1_name%,%text%",
         {"\"" + misaki + ", school uniform\",\"3,2\",\"100,200,128\",B,p1",  // costume recorded, face and mark
          misaki + "," + down + ",100,,p2",                                    // same face, costume remembered
          "$stand_reset,,,,",                                                 //
          misaki + ",3,\"100,,128\",,p3",                                     // costume forgotten; alpha unread
          "B," + down + ",\"5,6\",,p4",                                       // another character stood here
          "\",x\",\",5\",,\" B , swim\",p5"});                               // a cell that starts with a comma
    ASSERT_EQ(pages_.size(), 5u);
    IGCDBNode* p1 = Page(0);
    EXPECT_EQ(Text(p1, "plane/stand/0/name"), misaki);
    EXPECT_EQ(Text(p1, "plane/stand/0/cloth"), "school");
    EXPECT_EQ(Text(p1, ("cloth_info/" + misaki).c_str()), "school");
    EXPECT_EQ(FoundLong(p1, "plane/stand/0/face"), 3);
    EXPECT_EQ(FoundLong(p1, "plane/stand/0/manpu"), 2);
    EXPECT_EQ(Items(p1, "plane/stand/0/plane_info/pos"), (V{100, 200}));
    EXPECT_EQ(FoundLong(p1, "plane/stand/0/plane_info/alpha"), 128);
    // No face column for stand 1: no face values; position [0, 0].
    EXPECT_EQ(Text(p1, "plane/stand/1/name"), "B");
    EXPECT_EQ(Text(p1, "plane/stand/1/cloth"), "default");
    EXPECT_EQ(FoundLong(p1, "plane/stand/1/face"), std::nullopt);
    EXPECT_EQ(Items(p1, "plane/stand/1/plane_info/pos"), (V{0, 0}));
    EXPECT_EQ(FoundLong(p1, "plane/stand/1/plane_info/alpha"), 255);

    IGCDBNode* p2 = Page(1);
    EXPECT_EQ(Text(p2, "plane/stand/0/cloth"), "school");
    EXPECT_EQ(FoundLong(p2, "plane/stand/0/face"), 3);
    EXPECT_EQ(FoundLong(p2, "plane/stand/0/manpu"), 2);
    EXPECT_EQ(Items(p2, "plane/stand/0/plane_info/pos"), (V{100, 0}));
    EXPECT_EQ(FoundLong(p2, "plane/stand/0/plane_info/alpha"), 255);
    // The last page's stands, and an empty cell empties the slot.
    EXPECT_EQ(Text(p2, "plane/last_stand/1/name"), "B");
    EXPECT_EQ(CountValues(p2->CreateNode("plane/stand/1")), 0);

    IGCDBNode* p3 = Page(2);
    EXPECT_EQ(Text(p3, "plane/stand/0/cloth"), "default");
    EXPECT_EQ(FoundLong(p3, "plane/stand/0/manpu"), 0);
    EXPECT_EQ(Items(p3, "plane/stand/0/plane_info/pos"), (V{100, 0}));
    EXPECT_EQ(FoundLong(p3, "plane/stand/0/plane_info/alpha"), 255);

    IGCDBNode* p4 = Page(3);
    EXPECT_EQ(Text(p4, "plane/stand/0/name"), "");
    EXPECT_EQ(FoundLong(p4, "plane/stand/0/face"), std::nullopt);
    EXPECT_EQ(Items(p4, "plane/stand/0/plane_info/pos"), (V{0, 0}));

    IGCDBNode* p5 = Page(4);
    EXPECT_EQ(CountValues(p5->CreateNode("plane/stand/0")), 0);
    EXPECT_EQ(Text(p5, "plane/stand/1/name"), "B ");
    EXPECT_EQ(Text(p5, "plane/stand/1/cloth"), "swim");
}

// A field of a number cell that holds no number ("２" typed with the input
// method on, a word) is read as 0, as it always was: the background black,
// the music stopped. It is named with the cell and the row; numbers with
// text after them and blank fields are read without a word.
TEST_F(PageBuilding, ANumberFieldWithoutANumberIsNamedAndReadAsZero) {
    const std::string two = SJIS("２");
    const auto said = [](const std::string& table, const std::string& column, const std::string& cell, int field) {
        return "[" + table + "(2):2] the " + column + " cell \"" + cell + "\" holds no number in field " +
               std::to_string(field) + "; it is read as 0\r\n";
    };
    const struct {
        std::string header;  // the columns before %text%
        std::string before;  // the row's cells before the number cell
        std::string cell;    // the number cell as the table holds it
        std::string column;
        int field;           // 0: nothing is named
        const char* path;    // read as
        std::vector<int32_t> value;
    } cases[] = {
        {"%bg%", "", two, "%bg%", 1, "plane/bg/no", {0}},
        {"%bg%", "", "4,abc", "%bg%", 2, "plane/bg/plane_info/pos", {0, 0}},
        {"%bg%", "", "4,,,wide", "%bg%", 4, "plane/bg/plane_info/zoom", {0, 0}},
        {"%cg%", "", "pic", "%cg%", 1, "plane/cg/no", {0}},
        {"%cg%", "", "1,2," + two, "%cg%", 3, "plane/cg/plane_info/pos", {2, 0}},
        {"%music%", "", two, "%music%", 1, "music/no", {0}},
        {"%music%", "", "1,loud", "%music%", 2, "music/volume", {0}},
        {"%music%", "", "1,,start", "%music%", 3, "music/from", {0}},
        {"%voice%", "", "v01,loud", "%voice%", 2, "page_setting/voice_setting/volume", {0}},
        {"%st0_name%,%st0_face%", "A,", two, "%st0_face%", 1, "plane/stand/0/face", {0}},
        {"%st0_name%,%st0_face%", "A,", "3,x", "%st0_face%", 2, "plane/stand/0/manpu", {0}},
        {"%st0_name%,%st0_pos%", "A,", "left,1", "%st0_pos%", 1, "plane/stand/0/plane_info/pos", {0, 1}},
        {"%st0_name%,%st0_pos%", "A,", "1,2,half", "%st0_pos%", 3, "plane/stand/0/plane_info/alpha", {0}},
        // Numbers, however written, and fields left blank.
        {"%bg%", "", " 12x, -3,+4 ,.5", "", 0, "plane/bg/plane_info/zoom", {2048, 2048}},
        {"%music%", "", "2, ,", "", 0, "music/volume", {0}},
        {"%st0_name%,%st0_face%", "A,", "3, 2 x", "", 0, "plane/stand/0/manpu", {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header + " " + c.cell);
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        Play(c.header + ",%text%", {c.before + "\"" + c.cell + "\",t"});
        const std::string table = "t" + (plays_ > 1 ? std::to_string(plays_) : "");
        EXPECT_EQ(Reports(), c.field ? said(table, c.column, c.cell, c.field) : "");
        ASSERT_EQ(pages_.size(), 1u);
        if (c.value.size() == 1)
            EXPECT_EQ(FoundLong(Page(0), c.path), c.value[0]);
        else
            EXPECT_EQ(Items(Page(0), c.path), c.value);
    }
}

// An overlay picture's position and opacity are read as the director reads
// them (the last field runs to the cell's end, a field given blank is 0):
// one that holds no number is named in the words of the other number cells;
// the cell is kept whole. The named overlays and a file name are never
// numbers. (An opacity that holds a number is looked at below, with a
// stand's.) An opacity written past a comma typed with the input method on
// ("，" or "、") after the name's comma is never read: the picture is drawn
// opaque, and that is named; a name may hold such a comma.
TEST_F(PageBuilding, AnOverlayPictureNumberWithoutANumberIsNamed) {
    const std::string two = SJIS("２");
    const std::string none = "holds no number in field ";
    const std::string no_byte = "holds no whole number from 0 to 255 in field 4; it is read as ";
    const std::string wide = SJIS("，"), ideographic = SJIS("、");
    const auto past = [](const std::string& comma) {
        return "holds a field 4 past \"" + comma +
               "\", which the reading takes for no comma: no opacity is read, and the picture is drawn opaque";
    };
    const struct {
        std::string cell;
        std::string said;  // after the cell; empty: nothing is named
    } cases[] = {
        {"ov/frame.pgx,0,0," + two + "00", none + "4; it is read as 0"},
        {"ov/frame.pgx,left,0", none + "2; it is read as 0"},
        {"ov/frame.pgx,0," + two, none + "3; it is read as 0"},
        {"ov/frame.pgx,0,0,", none + "4; it is read as 0"},      // a blank opacity hides the picture
        {"ov/frame.pgx,1,2,,200", none + "4; it is read as 0"},  // so does one that runs on from a comma
        {"ov/frame.pgx,0,0,.5", none + "4; it is read as 0"},
        {"ov/frame.pgx,1,2,3,4", no_byte + "3"},  // a fifth field runs into the opacity
        {"#sep", ""},
        {"#mono", ""},
        {"#obi", ""},
        {two + ".pgx,1,2", ""},
        {"ov/frame.pgx", ""},
        {"ov/frame.pgx,,", ""},
        {"ov/frame.pgx, -5,+6, 200", ""},
        {"ov/frame.pgx,300,-1.5", ""},  // a position is no byte
        {"ov/frame.pgx,0,0" + wide + "200", past(wide)},
        {"ov/frame.pgx,0" + wide + "0" + wide + "200", past(wide)},
        {"ov/frame.pgx,0" + wide + "0,200", past(wide)},  // read as the y
        {"ov/frame.pgx,0,0" + ideographic + "200", past(ideographic)},
        {"ov/a" + wide + "b.pgx,0,0" + wide + "200", past(wide)},
        {"ov/a" + wide + "b.pgx,0,0", ""},
        {"ov/a" + wide + "0" + wide + "0" + wide + "200", ""},  // all one name
        {"ov/frame.pgx,0,0" + wide, ""},
        {"ov/frame.pgx,0" + wide + "0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        Play("%ov%,%text%", {"\"" + c.cell + "\",t"});
        const std::string table = "t" + (plays_ > 1 ? std::to_string(plays_) : "");
        EXPECT_EQ(Reports(),
                  c.said.empty() ? "" : "[" + table + "(2):2] the %ov% cell \"" + c.cell + "\" " + c.said + "\r\n");
        ASSERT_EQ(pages_.size(), 1u);
        EXPECT_EQ(Text(Page(0), "plane/overlap/name"), c.cell);
    }
}

// An opacity, a stand's (the third field of its position) or an overlay
// picture's (its fourth), is read as it always was, as a byte. One not
// written as a whole number from 0 to 255 in digits is most likely not the
// byte it is read as (a fraction, a percentage, a hexadecimal number, one
// out of range cut to a byte, text after it): named on its row in the same
// words for both, with that byte. Blanks and a sign around the digits are
// fine. "200.0" is read as 200 all the same, but is no whole number written
// in digits; named as the others are.
TEST_F(PageBuilding, AnOpacityNotWrittenAsAByteIsNamedWithTheByteItIsReadAs) {
    const struct {
        std::string text;
        int byte;  // as the director reads it
        bool named;
    } cases[] = {
        {"0.5", 0, true},    {"256", 0, true},    {"300", 44, true},          {"-1", 255, true},
        {" -1", 255, true},  {"1.0", 1, true},    {"80%", 80, true},          {"100%", 100, true},
        {"0x80", 0, true},   {"255.5", 255, true}, {"1.0e2", 1, true},        {"200.0", 200, true},
        {"300 x", 44, true}, {"99999999999", 255, true},
        {"255", 255, false}, {"0", 0, false},     {"-0", 0, false},           {"+200", 200, false},
        {" 200 ", 200, false}, {"007", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        const std::string pos = "0,0," + c.text, ov = "ov/frame.pgx,0,0," + c.text;
        Play("%st0_name%,%st0_pos%,%ov%,%text%", {"A,\"" + pos + "\",\"" + ov + "\",t"});
        const std::string at = "[t" + (plays_ > 1 ? std::to_string(plays_) : "") + "(2):2] ";
        const std::string read = " holds no whole number from 0 to 255 in field ";
        const std::string as = "; it is read as " + std::to_string(c.byte) + "\r\n";
        EXPECT_EQ(Reports(), c.named ? at + "the %st0_pos% cell \"" + pos + "\"" + read + "3" + as + at +
                                           "the %ov% cell \"" + ov + "\"" + read + "4" + as
                                     : "");
        ASSERT_EQ(pages_.size(), 1u);
        // The director takes the low byte of the stand's Long.
        EXPECT_EQ(uint8_t(FoundLong(Page(0), "plane/stand/0/plane_info/alpha").value_or(-1)), c.byte);
        EXPECT_EQ(ParseOverlapPicture(ov.c_str()).alpha, c.byte);
    }
}

// A stand's opacity is read only after a non-empty x and a non-empty y,
// each followed by a comma (a comma typed with the input method on, "，"
// or "、", is none): a third field written past an empty one, or past such
// a comma, is never read, and the stand is drawn opaque. That is named on
// its row; the position stays as read. A cell with no third field, or a
// blank one, says nothing.
TEST_F(PageBuilding, AnOpacityTheReadingNeverReachesIsNamed) {
    const std::string wide = SJIS("，"), ideographic = SJIS("、");
    const auto past = [](const std::string& what) {
        return " holds a field 3 past " + what + ": no opacity is read, and the stand is drawn opaque";
    };
    const std::string empty_x = past("an empty field 1, where the reading stops");
    const std::string empty_y = past("an empty field 2, where the reading stops");
    const std::string wide_comma = past("\"" + wide + "\", which the reading takes for no comma");
    const struct {
        std::string cell;
        std::vector<std::string> said;  // after the cell, in order; none: nothing is named
        std::vector<int32_t> pos;
        int32_t alpha = 255;
    } cases[] = {
        {",,128", {empty_x}, {0, 0}},
        {",5,128", {empty_x}, {0, 0}},
        {"0,,128", {empty_y}, {0, 0}},
        {"7,,128,9", {empty_y}, {7, 0}},
        {",0" + wide + "128", {empty_x}, {0, 0}},
        {"0,0" + wide + "128", {wide_comma}, {0, 0}},
        {"100" + wide + "200" + wide + "128", {wide_comma}, {100, 0}},
        {"0" + wide + "0,128", {wide_comma}, {0, 128}},
        {"0,0" + ideographic + "128", {past("\"" + ideographic + "\", which the reading takes for no comma")}, {0, 0}},
        {wide + ",128", {" holds no number in field 1; it is read as 0", wide_comma}, {0, 128}},
        // Read, or nothing written there.
        {"0,0,128", {}, {0, 0}, 128},
        {"0,0,", {}, {0, 0}},
        {",,", {}, {0, 0}},
        {",, ", {}, {0, 0}},
        {"0,,", {}, {0, 0}},
        {",5", {}, {0, 0}},
        {"0,0" + wide, {}, {0, 0}},
        {"0,0" + wide + " ", {}, {0, 0}},
        {"5" + wide + "6", {}, {5, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.cell + "\"");
        log_ = ref_ptr<KestMemStream>(new KestMemStream());
        player_->SetMessageOutput(log_.get(), false);
        Play("%st0_name%,%st0_pos%,%text%", {"A,\"" + c.cell + "\",t"});
        const std::string at = "[t" + (plays_ > 1 ? std::to_string(plays_) : "") + "(2):2] ";
        std::string said;
        for (const std::string& s : c.said) said += at + "the %st0_pos% cell \"" + c.cell + "\"" + s + "\r\n";
        EXPECT_EQ(Reports(), said);
        ASSERT_EQ(pages_.size(), 1u);
        EXPECT_EQ(FoundLong(Page(0), "plane/stand/0/plane_info/alpha"), c.alpha);
        EXPECT_EQ(Items(Page(0), "plane/stand/0/plane_info/pos"), c.pos);
    }
}

TEST_F(PageBuilding, FaceCellStartingWithACommaGivesNoFace) {
    Play("%st0_name%,%st0_face%,%text%", {"A,\",4\",t", "A,\"7, 9 x\",u"});
    EXPECT_EQ(Text(Page(0), "plane/stand/0/name"), "A");
    EXPECT_EQ(FoundLong(Page(0), "plane/stand/0/face"), std::nullopt);
    EXPECT_EQ(FoundLong(Page(0), "plane/stand/0/manpu"), std::nullopt);
    EXPECT_EQ(FoundLong(Page(1), "plane/stand/0/face"), 7);
    EXPECT_EQ(FoundLong(Page(1), "plane/stand/0/manpu"), 9);
}

TEST_F(PageBuilding, LongStandPartsAreKeptWhole) {
    const std::string name(600, 'n');
    const std::string costume(300, 'c');
    Play("%st0_name%,%st0_pos%,%text%", {"\"" + name + "," + costume + "\",\"1,2," + std::string(200, '9') + "\",t"});
    EXPECT_EQ(Text(Page(0), "plane/stand/0/name"), name);
    EXPECT_EQ(Text(Page(0), "plane/stand/0/cloth"), costume);
    EXPECT_EQ(FoundLong(Page(0), "plane/stand/0/plane_info/alpha"), INT_MAX);
}

TEST_F(PageBuilding, MusicVoiceTextAndPageFlag) {
    Play("%music%,%voice%,%ov%,%pageflag%,%name%,%truename%,%text%,%comment%",
         {"5,\"v01,-300\",fog,flag,N,T,hello,note", ",,,,,,b,", "\",-500\",,,,,,c,", "\"7,,1200\",v02,,,,,d,"});
    ASSERT_EQ(pages_.size(), 4u);
    IGCDBNode* p = Page(0);
    EXPECT_EQ(FoundLong(p, "music/no"), 5);
    EXPECT_EQ(FoundLong(p, "music/volume"), 0);
    EXPECT_EQ(FoundLong(p, "music/from"), 0);
    EXPECT_EQ(Text(p, "text/voice"), "v01");
    EXPECT_EQ(FoundLong(p, "page_setting/voice_setting/volume"), -300);
    EXPECT_EQ(Text(p, "plane/overlap/name"), "fog");
    EXPECT_EQ(Text(p, "page_setting/page_skip/pageflag"), "flag");
    EXPECT_EQ(Text(p, "text/name"), "N");
    EXPECT_EQ(Text(p, "text/true_name"), "T");
    EXPECT_EQ(Text(p, "text/text"), "hello");
    EXPECT_EQ(Text(p, "text/comment"), "note");
    // The page-setting defaults reach every page.
    EXPECT_EQ(FoundLong(p, "page_setting/music_fade/fadeout_time"), 700);
    EXPECT_EQ(FoundLong(p, "page_setting/music_fade/fadein_time"), 0);

    p = Page(1);
    EXPECT_EQ(FoundLong(p, "music/no"), 5);
    EXPECT_EQ(FoundLong(p, "music/volume"), 0);
    EXPECT_EQ(Text(p, "text/voice"), std::nullopt);
    EXPECT_EQ(FoundLong(p, "page_setting/voice_setting/volume"), std::nullopt);
    EXPECT_EQ(p->FindNode("plane/overlap"), nullptr);
    EXPECT_EQ(Text(p, "text/comment"), "");

    EXPECT_EQ(FoundLong(Page(2), "music/no"), 5);
    EXPECT_EQ(FoundLong(Page(2), "music/volume"), -500);
    EXPECT_EQ(FoundLong(Page(3), "music/no"), 7);
    EXPECT_EQ(FoundLong(Page(3), "music/volume"), 0);
    EXPECT_EQ(FoundLong(Page(3), "music/from"), 1200);
    EXPECT_EQ(FoundLong(Page(3), "exec_ptr/lineno"), 5);
    EXPECT_EQ(Text(Page(3), "exec_ptr/label"), "A");
}

TEST_F(PageBuilding, CellsPassThroughDefines) {
    player_->GetTableCDB()->GetString("define/place")->SetValue("9,1,2");
    player_->GetTableCDB()->GetString("define/who")->SetValue("Ken");
    Play("%bg%,%name%,%text%", {"<!place>,  <!who>  ,\"<!nobody> here\""});
    EXPECT_EQ(FoundLong(Page(0), "plane/bg/no"), 9);
    EXPECT_EQ(Items(Page(0), "plane/bg/plane_info/pos"), (V{1, 2}));
    EXPECT_EQ(Text(Page(0), "text/name"), "Ken");
    EXPECT_EQ(Text(Page(0), "text/text"), std::string(SJIS("[置き換えエラー]")) + " here");
}

TEST_F(PageBuilding, EffectLinesCountUidsAcrossPages) {
    Play("%effect%,%text%",
         {"\"<shake time=300 power='2'> <flash color=white>\",one", "<fade>,two", ",three", "oops <x>,four",
          "<quake,five"});
    ASSERT_EQ(pages_.size(), 5u);
    IGCDBNode* p = Page(0);
    EXPECT_EQ(FoundLong(p, "effect/line/0/uid"), 0);
    EXPECT_EQ(Text(p, "effect/line/0/command"), "shake");
    EXPECT_EQ(Text(p, "effect/line/0/param/time"), "300");
    EXPECT_EQ(Text(p, "effect/line/0/param/power"), "2");
    EXPECT_EQ(Text(p, "effect/line/0/sys/label"), "A");
    EXPECT_EQ(FoundLong(p, "effect/line/0/sys/lifetime"), 0);
    EXPECT_EQ(FoundLong(p, "effect/line/0/sys/stack_level"), 1);
    EXPECT_EQ(FoundLong(p, "effect/line/0/sys/exec_count"), 1);
    EXPECT_EQ(FoundLong(p, "effect/line/1/uid"), 1);
    EXPECT_EQ(Text(p, "effect/line/1/command"), "flash");
    EXPECT_EQ(FoundLong(p, "effect/setting/uid_count"), 2);

    EXPECT_EQ(FoundLong(Page(1), "effect/line/0/uid"), 2);
    EXPECT_EQ(Page(1)->FindNode("effect/line/1"), nullptr);
    // Effect lines last one page; the count stays.
    EXPECT_EQ(Page(2)->FindNode("effect/line"), nullptr);
    EXPECT_EQ(FoundLong(Page(2), "effect/setting/uid_count"), 3);
    // A format error writes no line, even for tags before it.
    EXPECT_EQ(Page(3)->FindNode("effect/line"), nullptr);
    EXPECT_EQ(Page(4)->FindNode("effect/line"), nullptr);
    EXPECT_EQ(FoundLong(Page(4), "effect/setting/uid_count"), 3);
    EXPECT_EQ(Reports(), "[t(5):5] " + std::string(SJIS("コマンド書式エラー(0)")) + "\r\n" + "[t(6):6] " +
                             SJIS("コマンド書式エラー(2)") + "\r\n");
}

TEST_F(PageBuilding, WithoutAnEffectColumnOldLinesStillGo) {
    Play("%text%", {"a", "b"});
    IGCDBNode* page = player_->GetPageCDB();
    page->GetLong("effect/line/0/uid")->SetValue(9);
    page->GetLong("info/x")->SetValue(1);
    player_->PreparePage();  // the frame is gone: only the carry-over acts
    EXPECT_EQ(page->FindNode("effect/line"), nullptr);
    EXPECT_EQ(page->FindNode("info"), nullptr);
    EXPECT_EQ(FoundLong(player_->GetPrevPageCDB(), "effect/line/0/uid"), 9);
}

}  // namespace
