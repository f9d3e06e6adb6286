#pragma once
// The media layer: players, decoded frames and media information, as the
// player window and the chat's media cells call them.
//
// Handles are opaque pointers. Times are microseconds from the start of the
// media (unsigned 64-bit); volume runs from 0 to 100. Every call that returns
// an int gives 0 for failure (or "no"). A null handle is accepted everywhere
// and gives 0 / does nothing. Paths are UTF-8.
//
// Only a regular file is opened (a FIFO or device is refused at once), and
// only in the containers a chat's media come in: MP4/MOV/3GP, Matroska/WebM,
// AVI, MPEG-TS, MP3, AAC (ADTS), Ogg, WAV, AMR, and single JPEG, PNG, GIF,
// BMP or WebP pictures. Nothing the file names (a playlist's entries, a
// movie's references) is ever opened.
//
// A player decodes on a worker thread of its own. Sound goes to the default
// audio device; without one (or when it cannot be opened) the play time
// follows the wall clock, so completion and play time behave alike on a
// machine without sound. Video frames reach the frame callback on the worker
// thread (or, for Player_ShowVideoFrame, on the calling thread); the frame
// object and its pixels are valid only during the callback.
#include <cstdint>

typedef unsigned (*PlayerFrameCallback)(void* context, void* frame);

// Creation flags of a player and of an information handle: which streams to
// decode. The player window passes 27 (video and sound), a voice note 2.
enum : unsigned {
    MEDIA_WANT_VIDEO = 1u,
    MEDIA_WANT_AUDIO = 2u,
};

// Pixel format reported by Frame_GetVideoFormat: packed B, G, R, A bytes.
enum : int { MEDIA_FRAME_BGRA = 1 };

// The largest video picture that players and information handles decode:
// at most MEDIA_MAX_VIDEO_SIDE on either side and at most
// MEDIA_MAX_VIDEO_PIXELS in all. A video stream beyond either is not opened,
// and no frame beyond either is decoded, converted or asked for. The pixel
// limit lies a little above the 4K pictures phones record (3840 x 2160 and
// 4096 x 2160, either way up), so that a still of the largest picture in the
// formats phones record, the decoder's frames in flight included, stays
// within 400 MB.
enum : int { MEDIA_MAX_VIDEO_SIDE = 8192 };
enum : int { MEDIA_MAX_VIDEO_PIXELS = 4096 * 2304 };

// ---- players ----
void* Player_Create(unsigned flags);
// Closes what the player had open, then probes and opens the file. Returns 0
// for a missing, empty, truncated, corrupt or unsupported file; the player is
// then stopped with nothing open. Only the probe runs on the calling thread.
int Player_Open(void* player, const char* path);
// Starts or resumes playback; a completed file starts again from the start.
int Player_Play(void* player);
// 0 when nothing is open or the file has completed.
int Player_Pause(void* player);
// Stops playback and rewinds to the start; the file stays open. 0 when
// nothing is open.
int Player_Stop(void* player);
// Stops decoding and closes the file; the handle stays usable.
void Player_Close(void* player);
// Closes and frees the handle.
void Player_Release(void* player);
int Player_IsCompleted(void* player);
uint64_t Player_GetDuration(void* player);
uint64_t Player_GetPlayTime(void* player);
// Moves to the position (clamped to the duration); a paused player shows the
// frame found there. Clears the completed flag.
void Player_Seek(void* player, uint64_t position);
int Player_HasVideo(void* player);
int Player_HasAudio(void* player);
int Player_GetVideoWidth(void* player);
int Player_GetVideoHeight(void* player);
void Player_SetAudioVolume(void* player, unsigned volume);
void Player_SetVideoFrameHandle(void* player, PlayerFrameCallback callback, void* context);
// Accepted for the callers' sake; pictures are shown whole.
void Player_EnableVideoCropBorder(void* player, unsigned enable);
// Delivers the last decoded frame again through the callback, on the calling
// thread. 0 when there is none.
int Player_ShowVideoFrame(void* player);

// ---- frames (valid during the frame callback only) ----
int Frame_GetVideoFormat(void* frame);
int Frame_GetVideoWidth(void* frame);
int Frame_GetVideoHeight(void* frame);
int Frame_GetVideoStride0(void* frame);
unsigned char* Frame_GetVideoData0(void* frame);

// ---- media information ----
void* Info_Create(unsigned flags);
// Probes the file. 0 when it cannot be read; the other calls then give 0.
int Info_Open(void* info, const char* path);
uint64_t Info_GetDuration(void* info);
int Info_CanSeek(void* info);
int Info_GetVideoWidth(void* info);
int Info_GetVideoHeight(void* info);
// A still picture at `seconds` (the start when the file cannot be sought) as
// a BMP file image: 14-byte file header, 40-byte info header (image size at
// byte 34), then from byte 54 width x height pixels of 4 bytes (B, G, R, 255),
// top row first. `bmp` must be 1; `width` and `height` scale the picture when
// both are above 0, else the video's size is kept. Null when there is no
// picture. The buffer belongs to the handle and lives until the next call on
// it or Info_Release.
const unsigned char* Info_GetVideoImage(void* info, unsigned seconds, int bmp, int width, int height);
void Info_Release(void* info);

// ---- process-wide setting ----
// Sound output on (1, the default) or off (0: every player opened afterwards
// runs on the wall clock and plays no sound). The environment variable
// RR_MEDIA_NO_SOUND=1 turns it off at start-up; tests use either.
void Media_SetSoundOutput(int enabled);
