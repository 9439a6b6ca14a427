// Dead keys and Compose (Multi_key) sequences for the X11 window back end,
// composed as the compose table of the user's locale says: libxkbcommon's
// reading of the system's table for that locale, or of the user's own
// (~/.XCompose, $XCOMPOSEFILE), as desktop programs read it.
//
// The locale comes from the environment, never from the C library's
// locale, which belongs to the host's process and is left as it is.
//
// Cost: the table is parsed (a few milliseconds) on the first key fed, once
// until Free(); a key after that is a table walk. Threads: one thread at a
// time (the host's UI thread).
#pragma once

#include <cstdint>
#include <string>

struct xkb_compose_state;

// The locale whose compose table applies, from the values of LC_ALL,
// LC_CTYPE and LANG (null when unset): the first one set and not empty, as
// the C library would choose, if it names a UTF-8 locale ("de_DE.UTF-8",
// "sr_RS.utf8@latin"); else "C.UTF-8". The editor's text is Unicode: a table
// written for another character set would compose other characters.
std::string ComposeLocale(const char* lcAll, const char* lcCtype, const char* lang);

class KeyComposer {
 public:
  enum class Step {
    kNone,       // no part of a sequence: the key types as it is
    kPending,    // began a sequence or went on with one: types nothing yet
    kComposed,   // ended one: the sequence's characters are typed instead
    kCancelled,  // broke one off: types nothing
  };

  KeyComposer() = default;
  ~KeyComposer() { Free(); }
  KeyComposer(const KeyComposer&) = delete;
  KeyComposer& operator=(const KeyComposer&) = delete;

  // One pressed key's keysym. The first call loads the table of the locale
  // the environment names then; without one (none found, or unreadable)
  // every key is kNone. Modifier keys are kNone and leave a sequence as it
  // is, so Shift or AltGr may be pressed inside one. On kComposed, composed
  // holds the characters (usually one); otherwise it is left empty.
  Step Feed(uint32_t keysym, std::u32string& composed);
  // Drops a sequence in progress, keeping the table.
  void Reset();
  // Frees the table; the next Feed loads it again.
  void Free();

 private:
  bool mLoaded = false;  // tried, whether or not a table came of it
  xkb_compose_state* mState = nullptr;
};
