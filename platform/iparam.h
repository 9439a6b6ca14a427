// One plug-in parameter of the platform layer.
//
// A parameter holds its plain value (in its own unit: dB, ms, an enum index,
// ...) as an atomic double, so the audio thread, the host's set-up calls and
// the main thread may read and write it without a lock. Everything else
// (name, range, step, texts, flags) is set once by the Init* calls during
// construction of the plug-in and only read afterwards; Init* and
// SetDisplayText are therefore construction-time only (one thread).
//
// Conversions between plain and normalised (0..1) values and between values
// and texts are pure functions of that fixed description and are safe from
// any thread. Texts are formatted and parsed independently of the process's
// C locale.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Unit hints for hosts; the plug-in only uses kUnitCustom with its own label.
enum EParamUnit {
  kUnitPercentage,
  kUnitSeconds,
  kUnitMilliseconds,
  kUnitSamples,
  kUnitDB,
  kUnitLinearGain,
  kUnitPan,
  kUnitPhase,
  kUnitDegrees,
  kUnitMeters,
  kUnitRate,
  kUnitRatio,
  kUnitFrequency,
  kUnitOctaves,
  kUnitCents,
  kUnitAbsCents,
  kUnitSemitones,
  kUnitMIDINote,
  kUnitMIDICtrlNum,
  kUnitBPM,
  kUnitBeats,
  kUnitCustom,
};

class IParam {
 public:
  enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };

  enum EFlags {
    kFlagsNone = 0,
    kFlagCannotAutomate = 0x1,  // hosts must not record or play automation
    kFlagStepped = 0x2,         // values snap to multiples of the step
    kFlagNegateDisplay = 0x4,   // texts show the value negated
    kFlagSignDisplay = 0x8,     // non-zero texts carry an explicit sign
    kFlagMeta = 0x10,
  };

  // Mapping between plain values in [min, max] and normalised values in
  // [0, 1]. Shapes are stateless apart from what Init derives from the range.
  class Shape {
   public:
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual void Init(const IParam& param) {}
    virtual double NormalizedToValue(double normalized, const IParam& param) const = 0;
    virtual double ValueToNormalized(double value, const IParam& param) const = 0;
  };

  class ShapeLinear : public Shape {
   public:
    std::unique_ptr<Shape> Clone() const override;
    double NormalizedToValue(double normalized, const IParam& param) const override;
    double ValueToNormalized(double value, const IParam& param) const override;
  };

  // Optional text formatter (plain value -> text); none by default.
  using DisplayFunc = std::string (*)(double value);

  IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // Construction-time descriptions. Names, labels and groups are copied.
  void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
                const char* group = "", const char* offText = "off", const char* onText = "on");
  // nEnums values 0 .. nEnums-1; listItems may be null (texts added later
  // with SetDisplayText) or point to nEnums C strings.
  void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "",
                int flags = 0, const char* group = "", const char* const* listItems = nullptr);
  void InitInt(const char* name, int defaultValue, int minValue, int maxValue,
               const char* label = "", int flags = 0, const char* group = "");
  void InitDouble(const char* name, double defaultValue, double minValue, double maxValue,
                  double step, const char* label = "", int flags = 0, const char* group = "",
                  const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                  DisplayFunc displayFunc = nullptr);

  // Adds (or replaces) the text shown for one exact plain value.
  void SetDisplayText(double value, const char* text);

  // --- value access (any thread) ---
  double Value() const { return mValue.load(std::memory_order_relaxed); }
  bool Bool() const { return Value() >= 0.5; }
  int Int() const { return static_cast<int>(Value()); }
  double GetNormalized() const { return ToNormalized(Value()); }
  // Stores a plain value after stepping and clamping; non-finite values are
  // ignored (the parameter keeps its value).
  void Set(double plainValue);
  void SetNormalized(double normalized);
  void SetToDefault() { Set(mDefault); }

  // --- conversions (pure) ---
  // Rounds to the step when stepped (halves away from zero) and clamps to
  // the range. A NaN becomes the minimum.
  double Constrain(double plainValue) const;
  double ToNormalized(double plainValue) const;    // clamped to 0..1
  double FromNormalized(double normalized) const;  // stepped and clamped
  // Text of a value: display text, formatter or number (precision from the
  // step), cut at 32 characters. `normalized` tells how `value` is given.
  void GetDisplay(double value, bool normalized, std::string& out, bool withDisplayText = true) const;
  void GetDisplay(std::string& out, bool withDisplayText = true) const {
    GetDisplay(Value(), false, out, withDisplayText);
  }
  // Plain value of a text: an exact display text, else the leading decimal
  // number (a decimal comma counts as a point), stepped and clamped. NaN
  // when the text gives no usable value (no number, "nan", "inf", beyond a
  // double's range, or a list text that matches no entry): callers then
  // change nothing.
  double StringToValue(const char* text) const;

  // --- description (fixed after construction) ---
  EParamType Type() const { return mType; }
  EParamUnit Unit() const { return mUnit; }
  const char* GetName() const { return mName.c_str(); }
  const char* GetGroup() const { return mGroup.c_str(); }
  // The unit label, or "" when a display text exists for the integer part
  // of the current value (list values carry no unit).
  const char* GetLabel() const;
  const char* GetLabelText() const { return mLabel.c_str(); }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetRange() const { return mMax - mMin; }
  double GetStep() const { return mStep; }
  double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(mDefault) : mDefault; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }
  int GetFlags() const { return mFlags; }
  bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
  bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
  bool GetNegateDisplay() const { return (mFlags & kFlagNegateDisplay) != 0; }
  bool GetSignDisplay() const { return (mFlags & kFlagSignDisplay) != 0; }
  const Shape& GetShape() const { return *mShape; }
  // Number of host steps: 0 for continuous parameters.
  int GetNumSteps() const;

  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // Text of display entry idx (in the order added), "" when out of range.
  const char* GetDisplayText(int idx) const;
  // Text for an exact plain value, or null when there is none.
  const char* GetDisplayTextForValue(double value) const;
  // Value of display entry idx, 0 when out of range.
  double GetDisplayTextValue(int idx) const;
  // Value of the entry whose text equals `text` exactly; false when none.
  bool MapDisplayText(const char* text, double* value) const;

 private:
  void InitCommon(const char* name, EParamType type, double defaultValue, double minValue,
                  double maxValue, double step, const char* label, int flags, const char* group,
                  const Shape& shape, EParamUnit unit);

  struct DisplayText {
    double value;
    std::string text;
  };

  EParamType mType = kTypeNone;
  EParamUnit mUnit = kUnitCustom;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int mDisplayPrecision = 0;
  int mFlags = 0;
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc = nullptr;
  std::vector<DisplayText> mDisplayTexts;
  std::atomic<double> mValue{0.0};
};

// Locale-independent number formatting and parsing used for parameter texts.
// FormatFixed writes "%.*f" of value; ParseLeadingDouble reads the decimal
// number at the start of text (after blanks; a decimal comma is read as a
// point when no point follows) and returns false when there is none or it
// is not finite (including a number beyond a double's range).
std::string FormatFixed(double value, int precision);
bool ParseLeadingDouble(const char* text, double* value);
