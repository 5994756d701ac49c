#include "ui/main/main_window.h"

namespace vantor {

void TMain::wireOptions()
{
}

} // namespace vantor
