#pragma once
// The logging category of the engine core (worker threads, engine base,
// callback bridge).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRecoverCore)
