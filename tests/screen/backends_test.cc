/*
 * Drives the two console back ends through a Console and checks the bytes that reach the stream.
 * The tests draw with the Console and the progress-window helpers, and where they compare text
 * they let the Console go out of scope before reading the file back. The plain log is checked for
 * what it keeps at each level of detail, the terminal back end for its escape sequences and the
 * state it leaves behind.
 */
#include "screen/backends.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "screen/progress_window.h"
#include "tests/support/read_back.h"

namespace quorix {
namespace {

using testing::ReadBack;

TEST(PlainLogBackend, WritesLinesAndEventsWithoutEscapes) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // The inner block ends the Console before the file is read, so whatever is written on its way
    // out counts too. The stream remains the test's to close.
    Console console(MakePlainLogBackend(out));
    ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
    ASSERT_TRUE(DrawReportLabels(console, {0, 0, 0, 0, 1, 0, 0, 0}).ok());
    ASSERT_TRUE(SetMarker(console, kMarkerActLog, kBusyMark).ok());
    ASSERT_TRUE(OpenScanWindow(console).ok());
    ASSERT_TRUE(console.WriteLine("Processing Node 001").ok());
    ASSERT_TRUE(console.WriteLine("Critical Error.  Config file not set up correctly!").ok());
    // A name shown twice in a row is logged once.
    ASSERT_TRUE(console.WriteLine("J\x84RG SMITH").ok());
    // Moving the cursor between the two writes does not make the repeated name a new line.
    ASSERT_TRUE(console.GotoXY(10, 1).ok());
    ASSERT_TRUE(console.WriteLine("J\x84RG SMITH").ok());
    ASSERT_TRUE(SetMarker(console, kMarkerActLog, kDoneMark).ok());
    ASSERT_TRUE(console.Finish().ok());
  }
  EXPECT_EQ(ReadBack(out),
            "Act Log: running\n"
            "Processing Node 001\n"
            "Critical Error.  Config file not set up correctly!\n"
            "J\u00E4RG SMITH\n"
            "Act Log: done\n");
  std::fclose(out);
}

// The concise log leaves the window's lines and the events to the trace; the
// usage screen, written before any window, still shows.
TEST(PlainLogBackend, ConciseKeepsOnlyTheTextBeforeTheWindow) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Console console(MakePlainLogBackend(out, LogDetail::kConcise));
    ASSERT_TRUE(console.WriteLine("  Usage : QUORIX [config.cfg]").ok());
    ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
    ASSERT_TRUE(SetMarker(console, kMarkerActLog, kBusyMark).ok());
    ASSERT_TRUE(OpenScanWindow(console).ok());
    ASSERT_TRUE(console.WriteLine("Processing Node 001").ok());
    ASSERT_TRUE(console.Finish().ok());
  }
  EXPECT_EQ(ReadBack(out), "  Usage : QUORIX [config.cfg]\n");
  std::fclose(out);
}

TEST(PlainLogBackend, TextBeforeTheScreenIsClearedGoesOutAsIs) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Console console(MakePlainLogBackend(out));
    // An empty line still gives its line break. Finish is not called here, so the text must come
    // out without it.
    ASSERT_TRUE(console.WriteLine().ok());
    ASSERT_TRUE(console.WriteLine("  Usage : QUORIX [config.cfg]").ok());
  }
  EXPECT_EQ(ReadBack(out), "\n  Usage : QUORIX [config.cfg]\n");
  std::fclose(out);
}

TEST(TerminalBackend, DrawsColoursAndGlyphsAndLeavesTheTerminalSane) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    Console console(MakeTerminalBackend(out));
    ASSERT_TRUE(DrawTitleBox(console, "QUORIXNT.CFG").ok());
    auto kept = console.HideCursor();
    ASSERT_TRUE(kept.ok());
    console.SetAttribute(0xF1);  // bit 7 on the PC screen: blue on light grey, blinking
    ASSERT_TRUE(console.Write("X").ok());
    ASSERT_TRUE(console.Finish().ok());
  }
  const std::string text = ReadBack(out);
  // 0xF1 splits into bit 7, background 7 and foreground 1. The PC numbers blue 1 where ANSI
  // numbers it 4, hence 34; light grey is 7 in both, hence 47, and 5 is blinking.
  EXPECT_NE(text.find("\x1b[0;34;47;5mX"), std::string::npos);
  EXPECT_NE(text.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(text.find("\u2500\u2500\u2500"), std::string::npos);   // C4h as a box line
  EXPECT_NE(text.find("\x1b[0;30;47m"), std::string::npos);        // 70h: black on light grey
  EXPECT_NE(text.find("\x1b[0;92;40m"), std::string::npos);        // 0Ah: light green on black
  // Plain attributes, then a visible cursor, as the very last bytes. The cursor was hidden above
  // and RestoreCursor is not called.
  const std::string sane = "\x1b[0m\x1b[?25h";
  ASSERT_GE(text.size(), sane.size());
  EXPECT_EQ(text.substr(text.size() - sane.size()), sane);
  std::fclose(out);
}

}  // namespace
}  // namespace quorix

namespace quorix {
namespace {

TEST(PlainLogBackend, AFailedScreenWriteIsError160) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
  Console console(MakePlainLogBackend(full));
  // A line this short fits in the stdio buffer, so the error shows here only if the text is
  // flushed before WriteLine returns.
  const Status status = console.WriteLine("  Usage : QUORIX [config.cfg]");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, kScreenWriteFailed);
  std::fclose(full);
}

}  // namespace
}  // namespace quorix
