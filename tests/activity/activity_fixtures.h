// Shared fixtures of the activity tests: a set of labels, a settings file
// builder and log text helpers.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "activity/node_stats.h"
#include "records/byte_reader.h"
#include "settings/settings_record.h"

namespace quorix::testing {

inline ActivityLabels TestLabels() {
  ActivityLabels labels;
  labels.title_line1 = "Quorix Test BBS";
  labels.title_line2 = "Node Activity";
  labels.baud_labels = {"1200", "2400", "9600", "14400", "Fax"};
  labels.protocol_match = {"Zmodem", "Xmodem", "Ymodem", "Kermit", "Sealink", "HS/Link", "Jmodem"};
  labels.protocol_names = {"Zmodem", "Xmodem", "Ymodem", "Kermit", "Sealink", "HSLink", "Jmodem"};
  labels.activity_match = {"Downloaded", "Uploaded", "Message left", "Read mail", "Opened door",
                           "Bulletin", "Searched files", "Chatted", "Paged sysop", "New user added",
                           "Logged off", "Carrier lost", "Time limit", "Questionnaire", "Comment",
                           "Read news", "Who is on"};
  labels.activity_names = {"Downloads", "Uploads", "Messages left", "Mail read", "Doors opened",
                           "Bulletins read", "File searches", "Chats", "Sysop pages", "New users",
                           "Logoffs", "Carrier losses", "Time limits", "Questionnaires", "Comments",
                           "News read", "Who is on"};
  return labels;
}

// A settings file: the SettingsRecord area left zero, the labels at 2108
// and `records` node records (all zero unless set afterwards).
inline std::vector<std::byte> SettingsFile(const ActivityLabels& labels, int records) {
  std::vector<std::byte> file(kNodeStatsOffset + kNodeStatsSize * static_cast<std::size_t>(records));
  for (std::size_t i = 0; i < kSettingsRecordSize; ++i) file[i] = static_cast<std::byte>(i * 7 + 3);
  EncodeActivityLabels(labels, std::span(file).subspan(kActivityLabelsOffset, kActivityLabelsSize));
  return file;
}

inline void PutNodeRecord(std::vector<std::byte>& file, int node, const NodeStats& stats) {
  StoreNodeStats(file, node, stats);
}

// Log text from lines, each ended by CR LF.
inline std::string LogText(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string Repeat(unsigned char byte, int count) { return std::string(count, static_cast<char>(byte)); }

}  // namespace quorix::testing
