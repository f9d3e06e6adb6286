#pragma once
// Diagnostics of the player window. Never carries a media path.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVideoPlayer)
