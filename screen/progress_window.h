// The progress window: a fixed status box on the text screen with the
// program's name, the settings file in use, and eight report markers. The
// generators show their own progress in its two-line scan window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/status.h"
#include "screen/console.h"

namespace quorix {

inline constexpr std::uint8_t kAttrBackground = 0x0A;  // light green on black
inline constexpr std::uint8_t kAttrWindow = 0x70;      // black on light grey
inline constexpr std::uint8_t kAttrOff = 0x7F;         // bright white on light grey
inline constexpr std::uint8_t kAttrClosing = 0x07;     // light grey on black

inline constexpr std::uint8_t kBusyMark = 0xAF;
inline constexpr std::uint8_t kDoneMark = 0xFB;

inline constexpr WindowRect kProgressWindow{13, 7, 63, 16};
inline constexpr WindowRect kScanWindow{14, 10, 62, 11};

inline constexpr std::string_view kProgramTitle = "Quorix v4.0";
inline constexpr std::string_view kAuthorLine = "Written by the Quorix Team";  // at most 29

// Report markers 1 to 8, in the order of the report switches.
enum Marker : int {
  kMarkerFileList = 1,
  kMarkerTopFiles,
  kMarkerTopUpDn,
  kMarkerTopCall,
  kMarkerActLog,
  kMarkerCombLog,
  kMarkerWhoYest,
  kMarkerDirVideo,
};

// The label text of marker n (1 to 8) without its bullet ("File List").
std::string_view MarkerLabel(int marker);

// Draws the screen and the progress window without the labels; leaves the
// progress window as the current window.
Status DrawTitleBox(Console& console, std::string_view shown_name);
// Writes the eight labels: 70h when the switch is on, 7Fh when off.
Status DrawReportLabels(Console& console, const std::array<std::uint8_t, 8>& report_flags);
// Writes a mark on the marker's cell, whatever window and attribute were current.
Status SetMarker(Console& console, int marker, std::uint8_t mark);
// Makes the scan window current and clears it.
Status OpenScanWindow(Console& console);

}  // namespace quorix
