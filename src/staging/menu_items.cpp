/*
 * Turns a menu node's stored order into a list of entries, and judges from that same list whether
 * anything can be chosen.
 */
#include "staging/menu_items.h"

#include <string>

#include "store/cdb_node.h"

std::vector<KestScMenuItem> MenuItems(IGCDBNode* menu) {
    std::vector<KestScMenuItem> items;
    IGCDBData* data = menu ? menu->FindData("menu_info/order") : nullptr;
    auto* order = data && data->GetType() == KEST_CDB_TYPE_LONG_ARRAY ? static_cast<IGCDBDataLongArray*>(data)
                                                                        : nullptr;
    // A missing order, or one of another type, gives an empty list. Order 3, 1, 7 without a
    // "menu_item/7" node gives 3, 1.
    for (int32_t i = 0; order && i < order->GetCount(); ++i) {
        const int32_t id = order->GetValue(i);
        IGCDBNode* item = menu->FindNode(("menu_item/" + std::to_string(id)).c_str());
        if (!item) continue;
        IGCDBDataLong* show = item->FindDataLong("show");
        items.push_back({id, item, show ? show->GetValue() : 1});
    }
    return items;
}

// False for a null menu too, since its list is empty.
bool HasChoosableItem(IGCDBNode* menu) {
    for (const KestScMenuItem& item : MenuItems(menu))
        if (item.show != 0 && item.show != 2) return true;
    return false;
}
