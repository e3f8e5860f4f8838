// Accelerator tables: key messages turned into commands.
#include "platform/window_system_state.h"

#include <algorithm>

namespace platform {

using namespace windowing;

// The entries are copied, so the caller's array may go away afterwards. The table is the caller's
// to release with DestroyAcceleratorTable.
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto* t = new HACCEL__;
    t->entries.assign(entries, entries + count);
    return t;
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
    if (!table) return 0;
    int n = static_cast<int>(table->entries.size());
    // Null entries ask for the size only, which lets a caller allocate before copying.
    if (!entries) return n;
    int m = std::min(n, count);
    for (int i = 0; i < m; ++i) entries[i] = table->entries[static_cast<size_t>(i)];
    return m;
}

bool DestroyAcceleratorTable(HACCEL table) {
    if (!table) return false;
    delete table;
    return true;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!table || !msg || !Live(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    // GetKeyState sets the top bit of its 16-bit result while a key is down, which makes it
    // negative.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : table->entries) {
        // Only virtual-key entries can match; character entries are passed over.
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
        // Modifiers must agree both ways: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
        if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
            ((a.fVirt & FALT) != 0) != alt)
            continue;
        // The 1 in the high word marks the command as coming from an accelerator. The first
        // matching entry wins.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // namespace platform
