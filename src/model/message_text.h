#pragma once

#include "content/article.h"

#include <QString>

namespace vantor {

// The displayed body text of a stored message (empty when it is not
// downloaded or its row is gone), read through this thread's connection.
// Callers that read many messages pass the display options read once.
QString StoredBodyText(qint64 messageId, const TDisplayOptions &options);

} // namespace vantor
