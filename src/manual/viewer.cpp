#include "manual/viewer.hpp"

namespace kal {

void showManual(int returnWidth) { (void)returnWidth; }

}  // namespace kal
