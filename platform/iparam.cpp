/*
 * Implements parameter behaviour. InitCommon cleans up the range, step and default, clones the
 * shape and derives the display precision, and the typed Init wrappers add the stepped flag and
 * list texts. Every set and conversion passes through Constrain, which rounds to the step and then
 * clamps, and normalised conversion goes through the cloned shape. GetDisplay tries the formatter,
 * then an exact display text, then a fixed-point number; StringToValue reverses this with display
 * texts first and then a number parser that accepts a decimal comma. Numbers go through to_chars
 * and from_chars, so the C locale never changes a text.
 */
#include "iparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// GetDisplay cuts every text it produces to this many characters.
constexpr size_t kMaxDisplayChars = 32;

// Tries 0 to 5 decimals and returns the first p for which step*10^p lies within a relative 1e-6 of
// an integer: 0.25 gives 2, because 25 is an integer. A non-positive or non-finite step gives 0,
// and a step that needs more decimals gives 6.
int PrecisionFromStep(double step) {
  // The smallest number of decimals that represents the step exactly
  // enough: 1 -> 0, 0.1 -> 1, 0.01 -> 2.
  if (!(step > 0.0) || !std::isfinite(step)) return 0;
  for (int p = 0; p < 6; ++p) {
    const double scaled = step * std::pow(10.0, p);
    if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return p;
  }
  return 6;
}

void Cut(std::string& text) {
  if (text.size() > kMaxDisplayChars) text.resize(kMaxDisplayChars);
}

}  // namespace

std::string FormatFixed(double value, int precision) {
  // The largest finite double written in fixed notation has 309 integer digits; with a sign, a
  // point and 17 decimals it still fits in this buffer.
  char buf[400];
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(precision, 0, 17));
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

bool ParseLeadingDouble(const char* text, double* value) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;  // from_chars refuses a leading plus
  // The number's characters, a decimal comma read as a point ("-6,5"), so
  // that texts typed in a comma locale mean what they say.
  char buf[128];
  size_t n = 0;
  bool point = false;
  // Copies at most 127 characters; from_chars later stops at the first character that is not part
  // of a number, so "-6,5 dB" reads as -6.5.
  for (const char* p = text; *p && n + 1 < sizeof buf; ++p) {
    char c = *p;
    // A comma becomes a point only when no point came before it and none follows: "1,234.5" keeps
    // its comma and reads as 1.
    if (c == ',' && !point && std::strchr(p + 1, '.') == nullptr) c = '.';
    if (c == '.') point = true;
    buf[n++] = c;
  }
  double v = 0.0;
  // Out-of-range input makes from_chars report an error, which is refused below.
  auto res = std::from_chars(buf, buf + n, v, std::chars_format::general);
  // Beyond what a double holds, "nan" and "inf" are no usable numbers.
  if (res.ec != std::errc() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

std::unique_ptr<IParam::Shape> IParam::ShapeLinear::Clone() const {
  return std::make_unique<ShapeLinear>(*this);
}

double IParam::ShapeLinear::NormalizedToValue(double normalized, const IParam& param) const {
  return param.GetMin() + normalized * param.GetRange();
}

double IParam::ShapeLinear::ValueToNormalized(double value, const IParam& param) const {
  const double range = param.GetRange();
  // A zero range (min equal to max) maps every value to 0 instead of dividing by zero.
  return range > 0.0 ? (value - param.GetMin()) / range : 0.0;
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

void IParam::InitCommon(const char* name, EParamType type, double defaultValue, double minValue,
                        double maxValue, double step, const char* label, int flags,
                        const char* group, const Shape& shape, EParamUnit unit) {
  mName = name ? name : "";
  mType = type;
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  // A non-finite minimum becomes 0, and a maximum that is non-finite or below the minimum
  // collapses onto the minimum.
  if (!std::isfinite(minValue)) minValue = 0.0;
  if (!std::isfinite(maxValue) || maxValue < minValue) maxValue = minValue;
  mMin = minValue;
  mMax = maxValue;
  mStep = (std::isfinite(step) && step > 0.0) ? step : 1.0;
  mFlags = flags;
  mUnit = unit;
  // Init runs after mMin and mMax are set, so a shape can derive its data from the final range;
  // the clone lets the caller's shape be a temporary.
  mShape = shape.Clone();
  mShape->Init(*this);
  mDisplayTexts.clear();
  mDisplayPrecision = (type == kTypeDouble) ? PrecisionFromStep(mStep) : 0;
  // The default is constrained only after the step and flags are in place: InitInt with default 5
  // and range 0..3 gets 3.
  mDefault = Constrain(std::isfinite(defaultValue) ? defaultValue : minValue);
  mValue.store(mDefault);
}

void IParam::InitBool(const char* name, bool defaultValue, const char* label, int flags,
                      const char* group, const char* offText, const char* onText) {
  InitCommon(name, kTypeBool, defaultValue ? 1.0 : 0.0, 0.0, 1.0, 1.0, label,
             flags | kFlagStepped, group, ShapeLinear(), kUnitCustom);
  SetDisplayText(0.0, offText ? offText : "off");
  SetDisplayText(1.0, onText ? onText : "on");
}

void IParam::InitEnum(const char* name, int defaultValue, int nEnums, const char* label, int flags,
                      const char* group, const char* const* listItems) {
  const int n = std::max(1, nEnums);
  // An nEnums of zero or less still gives one value, 0.
  InitCommon(name, kTypeEnum, defaultValue, 0.0, n - 1, 1.0, label, flags | kFlagStepped, group,
             ShapeLinear(), kUnitCustom);
  if (listItems)
    for (int i = 0; i < n; ++i) SetDisplayText(i, listItems[i] ? listItems[i] : "");
}

void IParam::InitInt(const char* name, int defaultValue, int minValue, int maxValue,
                     const char* label, int flags, const char* group) {
  InitCommon(name, kTypeInt, defaultValue, minValue, maxValue, 1.0, label, flags | kFlagStepped,
             group, ShapeLinear(), kUnitCustom);
}

void IParam::InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc) {
  InitCommon(name, kTypeDouble, defaultValue, minValue, maxValue, step, label, flags, group, shape,
             unit);
  mDisplayFunc = displayFunc;
}

void IParam::SetDisplayText(double value, const char* text) {
  for (auto& entry : mDisplayTexts) {
    // Matching uses exact double equality, so setting the same value again replaces its text.
    if (entry.value == value) {
      entry.text = text ? text : "";
      return;
    }
  }
  mDisplayTexts.push_back({value, text ? text : ""});
}

double IParam::Constrain(double v) const {
  if (std::isnan(v)) return mMin;
  // Steps count from 0, not from the minimum: with step 0.5, the value 1.3 becomes 0.5*round(2.6)
  // = 1.5 before clamping. Infinities skip rounding and clamp to an end.
  if (GetStepped() && std::isfinite(v)) v = mStep * std::round(v / mStep);
  return std::clamp(v, mMin, mMax);
}

void IParam::Set(double plainValue) {
  if (!std::isfinite(plainValue)) return;
  mValue.store(Constrain(plainValue), std::memory_order_relaxed);
}

void IParam::SetNormalized(double normalized) {
  if (!std::isfinite(normalized)) return;
  Set(FromNormalized(normalized));
}

double IParam::ToNormalized(double plainValue) const {
  const double n = mShape->ValueToNormalized(Constrain(plainValue), *this);
  // A non-finite shape result becomes 0.
  return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

double IParam::FromNormalized(double normalized) const {
  if (std::isnan(normalized)) normalized = 0.0;
  return Constrain(mShape->NormalizedToValue(std::clamp(normalized, 0.0, 1.0), *this));
}

int IParam::GetNumSteps() const {
  if (!GetStepped()) return 0;
  const double steps = std::round(GetRange() / mStep);
  // The 1e9 bound keeps the cast within int; a zero range gives 0 steps.
  return steps > 0 && steps < 1e9 ? static_cast<int>(steps) : 0;
}

const char* IParam::GetDisplayTextForValue(double value) const {
  for (const auto& entry : mDisplayTexts)
    if (entry.value == value) return entry.text.c_str();
  return nullptr;
}

const char* IParam::GetDisplayText(int idx) const {
  return idx >= 0 && idx < NDisplayTexts() ? mDisplayTexts[idx].text.c_str() : "";
}

double IParam::GetDisplayTextValue(int idx) const {
  return idx >= 0 && idx < NDisplayTexts() ? mDisplayTexts[idx].value : 0.0;
}

bool IParam::MapDisplayText(const char* text, double* value) const {
  if (!text) return false;
  for (const auto& entry : mDisplayTexts) {
    if (entry.text == text) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

const char* IParam::GetLabel() const {
  // Truncation matches list entries: an enum value of 2.0 with a text for 2 shows no label.
  if (!mDisplayTexts.empty() && GetDisplayTextForValue(std::trunc(Value()))) return "";
  return mLabel.c_str();
}

void IParam::GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText) const {
  // FromNormalized already steps and clamps, so both branches yield a constrained plain value.
  if (normalized) value = FromNormalized(value);
  else value = Constrain(value);
  if (mDisplayFunc) {
    out = mDisplayFunc(value);
    Cut(out);
    return;
  }
  if (withDisplayText) {
    if (const char* text = GetDisplayTextForValue(value)) {
      out = text;
      Cut(out);
      return;
    }
  }
  double d = GetNegateDisplay() ? -value : value;
  // -0.0 compares equal to 0.0, so this line replaces a negative zero with a positive one.
  if (d == 0.0) d = 0.0;  // no "-0"
  if (mDisplayPrecision == 0) {
    // With no decimals the value is rounded first, so 2.5 shows as "3" (halves away from zero).
    out = FormatFixed(std::round(d), 0);
  } else {
    out = FormatFixed(d, mDisplayPrecision);
    if (GetSignDisplay() && d > 0.0) out.insert(out.begin(), '+');
  }
  // A value that rounds to zero (a normalised round trip leaves a few ulps)
  // shows without a sign.
  if (out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos) out.erase(0, 1);
  // The cut applies after any sign has been added or removed.
  Cut(out);
}

double IParam::StringToValue(const char* text) const {
  constexpr double kRefused = std::numeric_limits<double>::quiet_NaN();
  double v = 0.0;
  // Display texts are matched before any negation, so they are taken exactly as shown.
  if (MapDisplayText(text, &v)) return v;
  // A list takes only its own texts; any other text (a typo, an empty
  // field, "nan") is refused rather than read as the first entry.
  if (mType == kTypeBool || mType == kTypeEnum) return kRefused;
  if (!ParseLeadingDouble(text, &v)) return kRefused;
  // A value shown negated is turned back: the text "-3" with kFlagNegateDisplay gives 3 before
  // constraining.
  if (GetNegateDisplay()) v = -v;
  return Constrain(v);
}
