#include "model/online_hooks.h"

namespace vantor {

const TOnlineHooks &HooksOrNone(const TOnlineHooks *hooks)
{
    static const TOnlineHooks none;
    return hooks ? *hooks : none;
}

} // namespace vantor
