// A bitmap resource as controls use it: decoded pixels shared between
// copies, the frame layout and the resource's name. Frames are stacked
// vertically unless mFramesAreHorizontal. Sizes are in design points: the
// pixel size divided by the resource's density (1 or 2).
#pragma once

#include <memory>
#include <string>

#include "canvas.h"

class IBitmap {
 public:
  IBitmap() = default;
  IBitmap(std::shared_ptr<const BitmapData> data, int nFrames, bool horizontal, const std::string& name)
      : mData(std::move(data)), mN(nFrames < 1 ? 1 : nFrames), mFramesAreHorizontal(horizontal), mName(name) {}

  bool IsValid() const { return mData && mData->w > 0 && mData->h > 0; }
  const BitmapData* GetData() const { return mData.get(); }
  const std::shared_ptr<const BitmapData>& GetDataPtr() const { return mData; }
  int N() const { return mN; }
  bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
  const std::string& GetResourceName() const { return mName; }
  int GetScale() const { return mData ? mData->scale : 1; }
  // Whole bitmap and one frame, in points.
  float W() const { return mData ? float(mData->w) / mData->scale : 0.0f; }
  float H() const { return mData ? float(mData->h) / mData->scale : 0.0f; }
  float FW() const { return mFramesAreHorizontal ? W() / mN : W(); }
  float FH() const { return mFramesAreHorizontal ? H() : H() / mN; }

 private:
  std::shared_ptr<const BitmapData> mData;
  int mN = 1;
  bool mFramesAreHorizontal = false;
  std::string mName;
};
