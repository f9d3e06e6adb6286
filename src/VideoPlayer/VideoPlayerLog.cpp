/*
 * Defines the logging category the header declares, under the name rr.videoplayer.
 */
#include "src/VideoPlayer/VideoPlayerLog.h"

Q_LOGGING_CATEGORY(lcVideoPlayer, "rr.videoplayer")
