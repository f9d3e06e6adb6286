#pragma once
// Diagnostics of the media layer. Never carries a media path.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)
