// The items of a menu node as the player builds it: the ids of
// "menu_info/order" in that order, each with its "menu_item/<id>" node and
// its "show" value (1 shown, 0 hidden, 2 shown disabled; 1 when missing).
#pragma once
#include <cstdint>
#include <vector>

class IGCDBNode;

struct KestScMenuItem {
    int32_t id;
    IGCDBNode* node;
    int32_t show;
};

// Ids without an item node are left out.
std::vector<KestScMenuItem> MenuItems(IGCDBNode* menu);

// Whether any item is neither hidden nor disabled.
bool HasChoosableItem(IGCDBNode* menu);
