// The Frame_* accessors, shared by every back end of the layer.
#include "platform/media/MediaFrame.h"
#include "platform/media/MediaLog.h"
#include "platform/media/MediaPlayer.h"

// Reads the fields of the frame object that a player hands to its callback as an opaque pointer,
// giving 0 or a null data pointer for a null frame. The media layer's log category is also defined
// here.
Q_LOGGING_CATEGORY(lcMedia, "rr.media")

namespace {
const CMediaFrame* asFrame(void* frame)
{
    return static_cast<const CMediaFrame*>(frame);
}
}  // namespace

int Frame_GetVideoFormat(void* frame)
{
    return frame ? asFrame(frame)->format : 0;
}

int Frame_GetVideoWidth(void* frame)
{
    return frame ? asFrame(frame)->width : 0;
}

int Frame_GetVideoHeight(void* frame)
{
    return frame ? asFrame(frame)->height : 0;
}

int Frame_GetVideoStride0(void* frame)
{
    return frame ? asFrame(frame)->stride : 0;
}

unsigned char* Frame_GetVideoData0(void* frame)
{
    return frame ? asFrame(frame)->data : nullptr;
}
