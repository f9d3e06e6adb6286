/*
 * Defines the category that logging rules select as "rr.skin".
 */
#include "src/common/SkinLog.h"

Q_LOGGING_CATEGORY(lcSkin, "rr.skin")
