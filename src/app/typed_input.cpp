/*
 * Turns key presses into half-width katakana for typed input, either directly from a kana key
 * layout or by way of romaji. ReadInputChar gives at most one character per call: a control
 * character, a letter in romaji mode, or a Shift-JIS kana byte. Letters are meant to be gathered
 * in a string that ConvertRomaji matches against the table and empties once it has a result. Both
 * tables are built on first use and kept from then on.
 */
#include "app/typed_input.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "platform/window_system.h"

namespace {

// These codes equal the ASCII characters CR, space, BS and ESC, so ReadInputChar can return the
// key code itself.
constexpr int kVkReturn = 13, kVkSpace = 32, kVkBack = 8, kVkEscape = 27;

// Pairs of upper-case romaji and half-width katakana, "ROMAJI KANA;" each,
// in the order they are tried.
const char* RomajiText() {
    return SJIS(
    "A ｱ;I ｲ;U ｳ;E ｴ;O ｵ;LA ｧ;LI ｨ;LU ｩ;LE ｪ;LO ｫ;XA ｧ;XI ｨ;XU ｩ;XE ｪ;XO ｫ;KA ｶ;KI ｷ;KU ｸ;"
    "KE ｹ;KO ｺ;GA ｶﾞ;GI ｷﾞ;GU ｸﾞ;GE ｹﾞ;GO ｺﾞ;CA ｶ;CU ｸ;CO ｺ;LKA ｶ;LKE ｹ;XKA ｶ;XKE ｹ;KYA ｷｬ;"
    "KYI ｷｨ;KYU ｷｭ;KYE ｷｪ;KYO ｷｮ;GYA ｷﾞｬ;GYI ｷﾞｨ;GYU ｷﾞｭ;GYE ｷﾞｪ;GYO ｷﾞｮ;QA ｸｧ;QI ｸｨ;QU ｸ;"
    "QE ｸｪ;QO ｸｫ;QWA ｸｧ;QWI ｸｨ;QWU ｸｩ;QWE ｸｪ;QWO ｸｫ;GWA ｸﾞｧ;GWI ｸﾞｨ;GWU ｸﾞｩ;GWE ｸﾞｪ;GWO ｸﾞｫ;"
    "KWA ｸｧ;QYA ｸｬ;QYI ｸｨ;QYU ｸｭ;QYE ｸｪ;QYO ｸｮ;SA ｻ;SI ｼ;SU ｽ;SE ｾ;SO ｿ;ZA ｻﾞ;ZI ｼﾞ;ZU ｽﾞ;"
    "ZE ｾﾞ;ZO ｿﾞ;CI ｼ;CE ｾ;SYA ｼｬ;SYI ｼｨ;SYU ｼｭ;SYE ｼｪ;SYO ｼｮ;ZYA ｼﾞｬ;ZYI ｼﾞｨ;ZYU ｼﾞｭ;"
    "ZYE ｼﾞｪ;ZYO ｼﾞｮ;JYA ｼﾞｬ;JYI ｼﾞｨ;JYU ｼﾞｭ;JYE ｼﾞｪ;JYO ｼﾞｮ;SHA ｼｬ;SHI ｼ;SHU ｼｭ;SHE ｼｪ;"
    "SHO ｼｮ;JA ｼﾞｬ;JI ｼﾞ;JU ｼﾞｭ;JE ｼﾞｪ;JO ｼﾞｮ;SWA ｽｧ;SWI ｽｨ;SWU ｽｩ;SWE ｽｪ;SWO ｽｫ;TA ﾀ;TI ﾁ;"
    "TU ﾂ;TE ﾃ;TO ﾄ;DA ﾀﾞ;DI ﾁﾞ;DU ﾂﾞ;DE ﾃﾞ;DO ﾄﾞ;LTU ｯ;LTSU ｯ;XTU ｯ;XTSU ｯ;CHA ﾁｬ;CHI ﾁ;"
    "CHU ﾁｭ;CHE ﾁｪ;CHO ﾁｮ;TYA ﾁｬ;TYI ﾁｨ;TYU ﾁｭ;TYE ﾁｪ;TYO ﾁｮ;DYA ﾁﾞｬ;DYI ﾁﾞｨ;DYU ﾁﾞｭ;DYE ﾁﾞｪ;"
    "DYO ﾁﾞｮ;CYA ﾁｬ;CYI ﾁｨ;CYU ﾁｭ;CYE ﾁｪ;CYO ﾁｮ;TSA ﾂｧ;TSI ﾂｨ;TSU ﾂ;TSE ﾂｪ;TSO ﾂｫ;THA ﾃｬ;"
    "THI ﾃｨ;THU ﾃｭ;THE ﾃｪ;THO ﾃｮ;DHA ﾃﾞｬ;DHI ﾃﾞｨ;DHU ﾃﾞｭ;DHE ﾃﾞｪ;DHO ﾃﾞｮ;TWA ﾄｧ;TWI ﾄｨ;"
    "TWU ﾄｩ;TWE ﾄｪ;TWO ﾄｫ;DWA ﾄﾞｧ;DWI ﾄﾞｨ;DWU ﾄﾞｩ;DWE ﾄﾞｪ;DWO ﾄﾞｫ;NA ﾅ;NI ﾆ;NU ﾇ;NE ﾈ;NO ﾉ;"
    "NYA ﾆｬ;NYI ﾆｨ;NYU ﾆｭ;NYE ﾆｪ;NYO ﾆｮ;HA ﾊ;HI ﾋ;HU ﾌ;HE ﾍ;HO ﾎ;BA ﾊﾞ;BI ﾋﾞ;BU ﾌﾞ;BE ﾍﾞ;"
    "BO ﾎﾞ;PA ﾊﾟ;PI ﾋﾟ;PU ﾌﾟ;PE ﾍﾟ;PO ﾎﾟ;HYA ﾋｬ;HYI ﾋｨ;HYU ﾋｭ;HYE ﾋｪ;HYO ﾋｮ;BYA ﾋﾞｬ;BYI ﾋﾞｨ;"
    "BYU ﾋﾞｭ;BYE ﾋﾞｪ;BYO ﾋﾞｮ;PYA ﾋﾟｬ;PYI ﾋﾟｨ;PYU ﾋﾟｭ;PYE ﾋﾟｪ;PYO ﾋﾟｮ;FA ﾌｧ;FI ﾌｨ;FU ﾌ;FE ﾌｪ;"
    "FO ﾌｫ;VA ｳﾞｧ;VI ｳﾞｨ;VU ｳﾞ;VE ｳﾞｪ;VO ｳﾞｫ;FWA ﾌｧ;FWI ﾌｨ;FWU ﾌｩ;FWE ﾌｪ;FWO ﾌｫ;FYA ﾌｬ;"
    "FYI ﾌｨ;FYU ﾌｭ;FYE ﾌｪ;FYO ﾌｮ;VYA ｳﾞｬ;VYI ｳﾞｨ;VYU ｳﾞｭ;VYE ｳﾞｪ;VYO ｳﾞｮ;MA ﾏ;MI ﾐ;MU ﾑ;ME ﾒ;"
    "MO ﾓ;MYA ﾐｬ;MYI ﾐｨ;MYU ﾐｭ;MYE ﾐｪ;MYO ﾐｮ;YA ﾔ;YI ｲ;YU ﾕ;YE ｲｪ;YO ﾖ;LYA ｬ;LYI ｨ;LYU ｭ;"
    "LYE ｪ;LYO ｮ;XYA ｬ;XYI ｨ;XYU ｭ;XYE ｪ;XYO ｮ;RA ﾗ;RI ﾘ;RU ﾙ;RE ﾚ;RO ﾛ;RYA ﾘｬ;RYI ﾘｨ;RYU ﾘｭ;"
    "RYE ﾘｪ;RYO ﾘｮ;WA ﾜ;WI ｳｨ;WU ｳ;WE ｳｪ;WO ｦ;WHA ｳｧ;WHI ｳｨ;WHU ｳ;WHE ｳｪ;WHO ｳｫ;LWA ﾜ;WYI ｲ;"
    "WYE ｴ;XWA ﾜ;NN ﾝ;"    );
}

const std::vector<std::pair<std::string, std::string>>& RomajiTable() {
    static const std::vector<std::pair<std::string, std::string>> table = [] {
        std::vector<std::pair<std::string, std::string>> out;
        std::string_view text = RomajiText();
        while (!text.empty()) {
            const size_t end = text.find(';');
            // "KA ｶ;" is split at ';' and then at the space into "KA" and "ｶ". Neither separator
            // can occur inside the kana, whose Shift-JIS bytes are all above 0x7F.
            const std::string_view item = text.substr(0, end);
            const size_t space = item.find(' ');
            out.emplace_back(std::string(item.substr(0, space)), std::string(item.substr(space + 1)));
            // Needed only for a last item without ';', where end + 1 would wrap round to 0 and the
            // loop would never finish.
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
        return out;
    }();
    return table;
}

std::vector<KanaKey> BuildKanaKeys() {
    // The three strings run in parallel, one byte per key, which works because half-width kana
    // take a single byte in Shift-JIS. Key '3' at index 3 gives ｱ, or ｧ when shifted. A key added
    // to one string needs its byte at the same place in the other two.
    const char* keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* plain = SJIS("ﾜﾇﾌｱｳｴｵﾔﾕﾖﾁｺｿｼｲﾊｷｸﾆﾏﾉﾘﾓﾐﾗｾﾀｽﾄｶﾅﾋﾃｻﾝﾂ");
    const char* shifted = SJIS("ｦﾇﾌｧｩｪｫｬｭｮﾁｺｿｼｨﾊｷｸﾆﾏﾉﾘﾓﾐﾗｾﾀｽﾄｶﾅﾋﾃｻﾝｯ");
    std::vector<KanaKey> out;
    for (int i = 0; keys[i]; ++i)
        out.push_back({keys[i], static_cast<unsigned char>(plain[i]), static_cast<unsigned char>(shifted[i])});
    const int punctuation[] = {0xBA, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xBD, 0xBB, 0xBC, 0xBE, 0xE2};
    const char* punct_plain = SJIS("ｹﾒﾞﾟｰﾑﾍﾛﾎﾚﾈﾙﾛ");
    const char* punct_shifted = SJIS("ｹ･ﾞ｢ｰ｣ﾍﾛﾎﾚ､｡ﾛ");
    for (size_t i = 0; i < std::size(punctuation); ++i)
        out.push_back({punctuation[i], static_cast<unsigned char>(punct_plain[i]),
                       static_cast<unsigned char>(punct_shifted[i])});
    return out;
}

bool Pressed(IGInput* input, int key) { return (input->GetState(key) & KEST_BS_PRESSED) != 0; }

}  // namespace

// The list is static and never changes, so the pointer stays valid; count may be null.
const KanaKey* KanaKeys(int* count) {
    static const std::vector<KanaKey> keys = BuildKanaKeys();
    if (count) *count = static_cast<int>(keys.size());
    return keys.data();
}

size_t RomajiTableSize() { return RomajiTable().size(); }

// Only the whole of pending can match, in upper case: "K" gives an empty result and stays, so the
// next letter can complete it. A lone "N" waits likewise, as ﾝ is spelled "NN". Letters that match
// no row also stay, so clearing them is up to the caller.
std::string ConvertRomaji(std::string& pending) {
    // A doubled first letter becomes a small ｯ before the rest: "KKA" is compared from index 1 as
    // "KA" and gives ｯｶ. Three letters are the least that leave a syllable after the doubling.
    const bool doubled = pending.size() >= 3 && pending[0] == pending[1];
    for (const auto& [romaji, kana] : RomajiTable()) {
        if (pending == romaji) {
            pending.clear();
            return kana;
        }
        if (doubled && pending.compare(1, std::string::npos, romaji) == 0) {
            pending.clear();
            return SJIS("ｯ") + kana;
        }
    }
    return std::string();
}

char ReadInputChar(bool romaji) {
    IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
    if (!input) return 0;
    // Enter acts when it is let go, so its release is not seen by what
    // follows the input.
    if (input->GetState(kVkReturn) & KEST_BS_RELEASED) return kVkReturn;
    for (int key : {kVkSpace, kVkBack, kVkEscape})
        if (Pressed(input, key)) return static_cast<char>(key);
    if (romaji) {
        // Letter key codes equal the upper-case ASCII letters, the case the romaji table is
        // written in, so Shift plays no part here.
        for (int key = 'A'; key <= 'Z'; ++key)
            if (Pressed(input, key)) return static_cast<char>(key);
        return Pressed(input, kVkOemMinus) ? '-' : 0;
    }
    int count = 0;
    const KanaKey* keys = KanaKeys(&count);
    // When several keys go down together, the first in table order wins and the others are not
    // reported by this call.
    for (int i = 0; i < count; ++i) {
        if (!Pressed(input, keys[i].virtual_key)) continue;
        // The low bit of the asynchronous state does not mean that the key is down, so it is
        // masked off; for Caps Lock the low bit is the toggle itself.
        const bool shift = (platform::GetAsyncKeyState(kVkShift) & ~1) != 0;
        const bool caps = (platform::GetKeyState(kVkCapital) & 1) != 0;
        // Shift and Caps Lock cancel each other: either alone gives ｧ on key '3', both together
        // give ｱ. Kana bytes come out negative where char is signed.
        return static_cast<char>(shift != caps ? keys[i].shifted : keys[i].plain);
    }
    return 0;
}
