// The editing state of the layer's one-line text entry: text, cursor,
// selection and undo, driven by keys and clicks. Widths come from a
// measuring function (points). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TextField {
 public:
  // width of the UTF-8 text, in points
  using Measure = std::function<float(const std::string&)>;
  explicit TextField(Measure measure);
  ~TextField();
  void SetText(const std::string& utf8);  // selects everything
  std::string GetText() const;
  // A key: a printable code point, or an EVirtualKey; shift extends the
  // selection. False for keys the field does not use.
  bool Key(int key, bool shift);
  void SelectAll();  // the caret at the end, as SetText leaves it
  void Click(float x);  // x in points from the text's left end
  // Cursor and selection as offsets in points from the text's left end.
  float CursorX() const;
  void Selection(float& from, float& to) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};
