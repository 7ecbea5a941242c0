/*
 * Logs the failures that detach() swallows, kept out of the header's templates.
 */
#include "api/async.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAsync, "orivel.async")

namespace AsyncDetail {
void logDetachedFailure(const char* what, const char* reason)
{
    qCWarning(lcAsync, "%s failed: %s", what, reason);
}
}  // namespace AsyncDetail
