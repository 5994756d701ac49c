#include "model/online_hooks.h"

namespace vantor {

TOnlineHooks &OnlineHooks()
{
    static TOnlineHooks hooks;
    return hooks;
}

} // namespace vantor
