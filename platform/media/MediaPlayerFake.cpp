// The fake back end of the Player_* calls (see MediaFake.h).
#include "platform/media/MediaFake.h"
#include "platform/media/MediaFrame.h"

#include <algorithm>

namespace {
// Only its address is used: every Player_Create returns it, so handles compare equal and the calls
// below ignore which one they get.
int g_handle;  // the fake's handles all point here

void record(std::string call)
{
    FakeMedia().calls.push_back(std::move(call));
}
}  // namespace

// Built on the first call and shared by all handles, so two players open at once mix their calls,
// results and callback.
tagFakeMedia& FakeMedia()
{
    static tagFakeMedia media;
    return media;
}

void FakeMedia_Reset()
{
    // The count outlives the reset because a player still open will be released later: with one
    // open, a count cleared to 0 would drop to -1.
    const int players = FakeMedia().players;
    FakeMedia() = tagFakeMedia();
    FakeMedia().players = players;
}

// Matches the whole recorded text, argument included: after Player_Seek to 5000, "Seek 5000" is
// found but "Seek" is not.
bool FakeMedia_Called(const std::string& call)
{
    const auto& c = FakeMedia().calls;
    return std::find(c.begin(), c.end(), call) != c.end();
}

unsigned FakeMedia_DeliverFrame(int width, int height, int stride, unsigned char* data)
{
    CMediaFrame f;
    f.format = MEDIA_FRAME_BGRA;
    f.width = width;
    f.height = height;
    f.stride = stride;
    f.data = data;
    // The callback runs before this returns and f is a local, so the callback must not keep the
    // pointer to it. With no callback set the result is 0.
    return FakeMedia().callback ? FakeMedia().callback(FakeMedia().context, &f) : 0;
}

void* Player_Create(unsigned flags)
{
    record("Create " + std::to_string(flags));
    ++FakeMedia().players;
    return &g_handle;
}

int Player_Open(void*, const char* path)
{
    // A null path is recorded as "Open " with its trailing space, the same as an empty one; adding
    // a null pointer to a std::string would be undefined.
    record(std::string("Open ") + (path ? path : ""));
    return FakeMedia().openResult;
}

int Player_Play(void*)
{
    record("Play");
    return FakeMedia().playResult;
}

int Player_Pause(void*)
{
    record("Pause");
    return FakeMedia().pauseResult;
}

int Player_Stop(void*)
{
    record("Stop");
    return FakeMedia().stopResult;
}

void Player_Close(void*)
{
    record("Close");
}

// Lowers the count but leaves the callback set, so frames can still be delivered until
// FakeMedia_Reset or a new Player_SetVideoFrameHandle.
void Player_Release(void*)
{
    record("Release");
    --FakeMedia().players;
}

int Player_IsCompleted(void*)
{
    return FakeMedia().completed;
}

uint64_t Player_GetDuration(void*)
{
    return FakeMedia().duration;
}

uint64_t Player_GetPlayTime(void*)
{
    return FakeMedia().playTime;
}

void Player_Seek(void*, uint64_t position)
{
    record("Seek " + std::to_string(position));
}

int Player_HasVideo(void*)
{
    return FakeMedia().hasVideo;
}

int Player_HasAudio(void*)
{
    return FakeMedia().hasAudio;
}

int Player_GetVideoWidth(void*)
{
    return FakeMedia().width;
}

int Player_GetVideoHeight(void*)
{
    return FakeMedia().height;
}

void Player_SetAudioVolume(void*, unsigned volume)
{
    record("Volume " + std::to_string(volume));
}

void Player_SetVideoFrameHandle(void*, PlayerFrameCallback callback, void* context)
{
    record("FrameHandle");
    FakeMedia().callback = callback;
    FakeMedia().context = context;
}

void Player_EnableVideoCropBorder(void*, unsigned enable)
{
    record("CropBorder " + std::to_string(enable));
}

int Player_ShowVideoFrame(void*)
{
    record("ShowFrame");
    return 1;
}

void Media_SetSoundOutput(int)
{
}
