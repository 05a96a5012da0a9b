#pragma once

namespace kal {

// Shows the manual file page by page and returns to the interrupted screen,
// intact and in `returnWidth` columns.
void showManual(int returnWidth);

}  // namespace kal
