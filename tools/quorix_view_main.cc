// quorix-view: shows a bulletin as a caller's terminal shows it, or writes it
// as an HTML page.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/atomic_file.h"
#include "tools/bulletin_view.h"
#include "tools/tool_command_line.h"
#include "tools/tool_error.h"

namespace {

// Waits for one key, as the host does at a pause; false when the reader quits
// (q, Ctrl-C, end of input). Signals stay off while the terminal is raw, so
// the terminal is always given back in its own mode.
bool WaitForKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
  char key = 0;
  const ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return got == 1 && key != 'q' && key != '\x03' && key != '\x04';
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"quorix-view: shows a quorix bulletin as callers see it", "quorix-view"};
  quorix::tools::AddStandardOptions(app);
  std::string file;
  std::string html_out;
  bool html = false;
  bool no_pause = false;
  app.add_option("FILE", file, "the bulletin")->required();
  app.add_flag("--no-pause", no_pause, "ignore @PAUSE@ instead of showing the prompt");
  CLI::Option* output = app.add_option("-o,--output", html_out, "the HTML file to write");
  CLI::Option* html_flag = app.add_flag("--html", html, "write a standalone HTML page instead (needs -o)");
  html_flag->needs(output);
  output->needs(html_flag);
  if (const auto exit_code = quorix::tools::ParseCommandLine(app, argc, argv)) return *exit_code;

  auto fail = [](const quorix::DosError& error) {
    std::fprintf(stderr, "quorix-view: %s\n", quorix::tools::Describe(error).c_str());
    return quorix::tools::kExitFailure;
  };
  const auto bytes = quorix::tools::ReadWholeFile(file);
  if (!bytes.ok()) return fail(bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
  const auto blocks = quorix::tools::InterpretBulletin(text, !no_pause);

  if (html) {
    const std::string page = quorix::tools::RenderHtml(blocks, file);
    const auto status = quorix::tools::WriteFileAtomically(
        html_out, std::as_bytes(std::span<const char>(page.data(), page.size())), quorix::tools::Replace::kAllow);
    return status.ok() ? 0 : fail(status.error());
  }

  // A person at a terminal gets the pauses and cleared screens; a pipe gets it all.
  const bool interactive = !no_pause && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  const auto texts = quorix::tools::RenderAnsi(blocks, {.clear_screens = interactive});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::fwrite(texts[i].data(), 1, texts[i].size(), stdout);
    std::fflush(stdout);
    if (interactive && blocks[i].ends_with_pause && i + 1 < texts.size()) {
      if (!WaitForKey()) break;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
}
