#pragma once
// Carving of the thumbnails of deleted photos. The photo library of a backup
// keeps each photo's thumbnail as a fixed-size frame of 16-bit pixels (5-bit
// red, green, blue; bit 15 unused) in a thumbnail file; its database gives
// each live photo the index of its frame. Frames that are not empty and that
// no live photo claims belong to deleted photos.

// A decoded picture: rows stored from the bottom row up, pixels blue, green,
// red. `pixels` is a heap block of width * height * bpp bytes owned by the
// holder, released with FreeBlock.
struct ThumbImage {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bpp = 0;
    unsigned char* pixels = nullptr;
};

// Thumbnail formats, one row per frame size in bytes (column 1); columns 5
// and 6 are the width and height of the stored pixels. Ends with a row whose
// first column is 0.
extern const unsigned int ThumbFormatTable[][8];

// Size of the BMP header written before each thumbnail, and the header.
constexpr unsigned kBmpHeadSize = 54;
extern const unsigned char bmp_head[kBmpHeadSize];

// Decodes `frameBytes` bytes of 16-bit little-endian pixels at `frame` into
// `image` at the stored size of the table row for that frame size, then crops
// it to (width - left) x (height - top) pixels from (left, top), counted from
// the top left; pixels outside the stored picture are 0xFF. Returns -1 (the
// image untouched) when no row has that frame size, else 0. `frame` must hold
// `frameBytes` bytes. Any pixel block the image held before is released.
int DecodeThumbnail(ThumbImage& image, unsigned frameBytes, const void* frame,
                    int width, int height, int left, int top);

// Replaces the image's pixels by a newWidth x newHeight picture whose pixel
// (x, y) from the top left is the old (x + left, y + top) where that lies in
// the old picture and `fill` in every byte elsewhere. Returns 0; a negative
// size counts as 0.
int CropImage(int top, int newWidth, ThumbImage& image, int left, int newHeight,
              unsigned char fill);

// Releases a heap block made by DecodeThumbnail or CropImage; null is fine.
void FreeBlock(void* block);

// Writes each deleted thumbnail of the backup in `folder` as a 150 x 150 BMP
// file, "0.bmp", "1.bmp", ..., into `photoFolder` (created with permissions
// 0700 when missing). Kind 1 reads the thumbnail file of iOS 5 and 6 (frames
// of 50,588 bytes), any other kind that of iOS 7 and 8 (50,268 bytes). The
// photo database is opened read-only; nothing in the backup is changed.
// `count` is set to the number of files written. Returns 0 once the
// thumbnail file was walked (also when it is empty), -1 when the thumbnail
// file or an output file can't be opened, or when `photoFolder` is null or
// empty (the files written so far stay and `count` holds their number).
int RecoveryPhoto(const char* folder, int kind, int& count, const char* photoFolder);
