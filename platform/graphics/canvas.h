// RGBA pixel canvas and decoded bitmaps of the graphics layer.
//
// A Canvas is a plain 8-bit RGBA buffer in pixels (straight alpha). Drawing
// composites source-over and is clipped to the canvas and to the current
// clip rectangle. Nothing here knows about design points or scales; IGraphics
// converts. Not thread-safe: one thread (the editor's, i.e. the main thread)
// draws into a canvas at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "igraphics_types.h"

// Decoded pixels of one bitmap resource. `scale` is the resource's pixel
// density: 1 for "name.png", 2 for "name@2x.png".
struct BitmapData {
  int w = 0, h = 0;  // pixels
  int scale = 1;
  std::vector<uint8_t> rgba;  // w * h * 4, straight alpha
};

// Decodes a PNG (or any format the decoder knows) from memory or a file;
// null when the data is not an image. Never throws.
std::shared_ptr<BitmapData> DecodeImage(const uint8_t* data, size_t size, int scale);
std::shared_ptr<BitmapData> LoadImageFile(const std::string& path, int scale);

class Canvas {
 public:
  // Largest canvas in pixels; a larger Resize leaves an empty canvas.
  static constexpr int64_t kMaxPixels = int64_t(1) << 26;
  Canvas() = default;
  Canvas(int w, int h) { Resize(w, h); }
  void Resize(int w, int h);
  int W() const { return mW; }
  int H() const { return mH; }
  const uint8_t* Pixels() const { return mPx.data(); }
  uint8_t* Pixels() { return mPx.data(); }
  // Pixel (x, y) as 0xAARRGGBB; 0 outside.
  uint32_t At(int x, int y) const;

  // Clip rectangle in pixels (whole pixels; the canvas when empty).
  void SetClip(const IRECT& px);
  void ResetClip() { mClip = IRECT(0, 0, float(mW), float(mH)); }

  void Clear(const IColor& c);
  void FillRect(const IRECT& px, const IColor& c, float weight = 1.0f);
  void FillRoundRect(const IRECT& px, float radiusPx, const IColor& c, float weight = 1.0f);
  void DrawRectOutline(const IRECT& px, const IColor& c, float thicknessPx, float weight = 1.0f);
  // Copies the source pixels [sx, sx+sw) x [sy, sy+sh) of `src` onto the
  // destination rectangle. Same size and whole-pixel positions copy exactly
  // (composited); otherwise the source is sampled bilinearly.
  void Blit(const BitmapData& src, float sx, float sy, float sw, float sh, const IRECT& dstPx,
            float weight = 1.0f);
  // Composites an 8-bit coverage mask (w x h, row stride `stride`) at (x, y).
  void DrawMask(const uint8_t* mask, int w, int h, int stride, int x, int y, const IColor& c,
                float weight = 1.0f);

  // Writes the canvas as PNG; false on failure.
  bool WritePNG(const std::string& path) const;

 private:
  void Blend(int x, int y, int r, int g, int b, int a);
  int mW = 0, mH = 0;
  std::vector<uint8_t> mPx;
  IRECT mClip;
};

// Mean absolute per-channel difference of two equally sized canvases or
// images (0..255), and the largest single channel difference. A size
// mismatch gives 255 for both.
struct ImageDiff {
  double mean = 255.0;
  int max = 255;
};
ImageDiff CompareImages(const uint8_t* a, int aw, int ah, const uint8_t* b, int bw, int bh);
