#pragma once
// The logging category of the chat display (bubbles, bubble column, paged
// message view, media cells). Debug lines are off unless enabled with
// QT_LOGGING_RULES="rr.flow.debug=true"; none carries a path, a text or a
// name from the backup.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFlow)
