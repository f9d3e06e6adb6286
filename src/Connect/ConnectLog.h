#pragma once
// The logging category of device detection, identity and device files.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcConnect)
