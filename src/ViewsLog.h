#pragma once
// The logging category of the result views (models, pages, export).
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcViews)
