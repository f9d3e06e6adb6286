#pragma once
// A scripted stand-in for the media layer, linked instead of platform_media
// by the player window's tests. Every call is recorded in `calls` ("Open",
// "Play", "Seek 5000000", "Volume 50", ...) and answers from the script.
#include "platform/media/MediaPlayer.h"

#include <string>
#include <vector>

struct tagFakeMedia {
    int openResult = 1;
    int playResult = 1;
    int pauseResult = 1;
    int stopResult = 1;
    int hasVideo = 1;
    int hasAudio = 1;
    int width = 640;
    int height = 360;
    uint64_t duration = 60000000;
    uint64_t playTime = 0;
    int completed = 0;
    int players = 0;  // live handles
    PlayerFrameCallback callback = nullptr;
    void* context = nullptr;
    std::vector<std::string> calls;
};

tagFakeMedia& FakeMedia();
// Back to the defaults above, keeping the count of live handles.
void FakeMedia_Reset();
// True when `call` was recorded since the last reset or clear.
bool FakeMedia_Called(const std::string& call);
// Hands a frame to the registered callback, as a player's worker would.
unsigned FakeMedia_DeliverFrame(int width, int height, int stride, unsigned char* data);
