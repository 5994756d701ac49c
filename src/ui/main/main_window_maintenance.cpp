#include "ui/main/main_window.h"

namespace vantor {

void TMain::wireMaintenance()
{
}

} // namespace vantor
