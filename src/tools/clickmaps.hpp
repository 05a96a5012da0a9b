#pragma once
// Click maps: for every click context, the zones of the screen's key caps and
// the keys a click on them produces.
#include <string>

namespace kal {

// Replaces `key` by the key of the zone of the current click context that
// holds the mouse cell (row, mouseColumn); leaves it alone outside every zone.
void applyClickMap(std::string& key, int row, int mouseColumn);

}  // namespace kal
