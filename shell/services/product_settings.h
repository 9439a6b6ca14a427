#pragma once
// Product settings shared by the update check and the about text. Each value
// lives here once; callers may still pass their own (the plug-in passes the
// identity it registers with the host).

namespace ProductSettings {

inline constexpr char kManufacturer[] = "Orvalen";
inline constexpr char kPluginName[] = "Quelmar5";
// The version the update check compares and the about text shows.
inline constexpr char kVersionText[] = "5.3.7";

// Base address of the update server: scheme and host (optionally a port),
// without a trailing slash. The .invalid domain never resolves, so a build
// that has not been given the real address fails safely with "Service not
// available" instead of asking someone else's server.
inline constexpr char kUpdateServer[] = "https://update.orvalen.invalid";
// Environment variable that replaces kUpdateServer (tests point it at a
// server of their own on 127.0.0.1). The check still insists on HTTPS with
// certificate verification, whatever the variable says.
inline constexpr char kUpdateServerEnv[] = "Q5_UPDATE_SERVER";
// The change-log page on the maker's site ("Change log ..." and "Download
// ..." of the plug-in menu); the same never-resolving domain as above.
inline constexpr char kChangeLogURL[] = "https://www.orvalen.invalid/products/quelmar#Changelog";
// The manual, an HTML page in the bundle's resource folder.
inline constexpr char kManualFileName[] = "Quelmar5 manual.html";

inline constexpr char kLegalNotice[] = "Copyright (C) Orvalen. All rights reserved.";
inline constexpr char kWebAddress[] = "https://www.orvalen.invalid";

}  // namespace ProductSettings
