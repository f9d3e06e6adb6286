#pragma once
// Diagnostics of the skinned widgets. Pictures that fail to load are never
// reported (a blank widget is the outcome); only the few lines the widgets
// are meant to write go here.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkin)
