#pragma once
// The frame object handed to a player's frame callback (read through the
// Frame_* calls): one packed BGRA picture owned by the player.

struct CMediaFrame {
    int format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    unsigned char* data = nullptr;
};
