#pragma once
#include <string>

namespace kal {

void mouseReset();
void mouseShow();
void mouseHide();
void mouseStatus(int& x, int& y, int& buttons);
void mouseMoveTo(int x, int y);
int mousePointerLevel();  // 0 visible, below 0 hidden

// After a keyboard read: while a button is down, the click map of the current
// click context may replace `key`.
void mousePoll(std::string& key);

}  // namespace kal
