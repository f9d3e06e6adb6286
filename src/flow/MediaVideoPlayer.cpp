// How a video cell plays its file when no test has replaced the opener.
#include "src/flow/FlowLog.h"

#include <QString>

void PlayInPlayerWindow(const QString& path)
{
    Q_UNUSED(path)
    qCDebug(lcFlow) << "video: the player window is not part of this build";
}
