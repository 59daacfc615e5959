// quorix-view: shows a bulletin as a caller's terminal shows it, or writes it
// as a web page or an ANSI art file; a folder of bulletins as a web site.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "files/dos_path.h"
#include "settings/settings_record.h"
#include "tools/atomic_file.h"
#include "tools/bulletin_html.h"
#include "tools/bulletin_site.h"
#include "tools/bulletin_view.h"
#include "tools/site_platform.h"
#include "tools/tool_paths.h"
#include "tools/terminal.h"
#include "tools/tool_command_line.h"
#include "tools/tool_error.h"

namespace {

// Hands what `produce` writes to the output path, "-" meaning standard
// output; a file is replaced atomically once all of it is written.
quorix::Status WriteOutput(const std::string& output,
                           const std::function<quorix::Status(const quorix::tools::HtmlSink&)>& produce) {
  // On standard output each piece is written as it comes, so a failure part way leaves the earlier
  // pieces written; the atomic replacement holds only for a named file.
  if (output == "-") {
    QX_TRY(produce([](std::string_view piece) {
      if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
        // The Status is spelled out because the lambda has no declared return type: both of its
        // returns must have the same type.
        return quorix::Status(
            quorix::MakeDosError(quorix::kDiskWriteError, "writing", "standard output", std::strerror(errno)));
      }
      return quorix::Status::Ok();
    }));
    // stdio buffers the pieces, so a write error can appear only at this flush; without the check
    // a cut-off page would count as written.
    if (std::fflush(stdout) != 0) {
      return quorix::MakeDosError(quorix::kDiskWriteError, "writing", "standard output", std::strerror(errno));
    }
    return quorix::Status::Ok();
  }
  QX_ASSIGN_OR_RETURN(const std::string host_path, quorix::tools::NewHostPath(output));
  quorix::tools::AtomicFileWriter file;
  QX_TRY(file.Open(host_path, quorix::tools::Replace::kAllow));
  // An error from `produce` or from a write leaves the function here, before Commit, so a
  // half-made page does not take the place of the old file.
  QX_TRY(produce([&file](std::string_view piece) { return file.Write(piece); }));
  return file.Commit();
}

// "20261222": the date of the file's last change, local time.
std::string FileDate(const std::string& host_path) {
  const quorix::Result<std::time_t> modified = quorix::tools::ModifiedTime(host_path);
  // A missing date is not an error: the caller gets an empty string and the ANSI art is still
  // written.
  if (!modified.ok()) return "";
  const std::tm local = quorix::tools::LocalTime(modified.value());
  // Eight digits and the closing zero take 9 of the 16 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &local);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  quorix::tools::UseBinaryStandardStreams();
  CLI::App app{"quorix-view: shows a quorix bulletin as callers see it, or publishes bulletins as web pages "
               "or ANSI art files",
               "quorix-view"};
  quorix::tools::AddStandardOptions(app);
  std::string input;
  std::string output;
  bool html = false;
  bool ans = false;
  bool no_pause = false;
  bool web_pauses = false;
  std::string history;
  std::vector<std::string> hidden;
  app.add_option("FILE", input, "the bulletin; with --html also a folder of bulletins")->required();
  app.add_option("OUT", output, "where --html or --ans writes (the same as -o)");
  // OUT and -o store into the same string, so afterwards its value does not show which was used or
  // whether both were; the counts of the two options do, and they are checked below.
  CLI::Option* output_option = app.add_option("-o,--output", output, "where --html or --ans writes; - is standard output");
  CLI::Option* html_flag =
      app.add_flag("--html", html, "write a web page of the bulletin, or a site of a folder's bulletins into OUT");
  CLI::Option* ans_flag = app.add_flag("--ans", ans, "write the bulletin as an ANSI art file (code page 437)");
  app.add_flag("--no-pause", no_pause, "ignore @PAUSE@ instead of showing the prompt");
  CLI::Option* pauses_flag = app.add_flag("--pauses", web_pauses, "show the @PAUSE@ prompts on the web pages too");
  CLI::Option* history_option =
      app.add_option("--history", history, "the run record folder (quorix --history DIR) for the site's dashboard");
  CLI::Option* hide_option =
      app.add_option("--hide", hidden, "leave this caller's name out of the site (repeatable, any letter case)");
  std::string settings_file;
  CLI::Option* settings_option = app.add_option(
      "--settings", settings_file, "the quorix settings file: the bulletin names it gives become pages too");
  // The parser itself refuses these combinations, so the code below can count on at most one of
  // `html` and `ans`, and on `html` whenever pauses, history, hidden names or settings are given.
  html_flag->excludes(ans_flag);
  pauses_flag->needs(html_flag);
  history_option->needs(html_flag);
  hide_option->needs(html_flag);
  settings_option->needs(html_flag);
  if (const auto exit_code = quorix::tools::ParseCommandLine(app, argc, argv)) return *exit_code;
  const bool positional_output = app.count("OUT") > 0;
  auto usage = [](const char* message) {
    std::fprintf(stderr, "quorix-view: %s\nquorix-view: run 'quorix-view --help' for the usage\n", message);
    return quorix::tools::kExitUsage;
  };
  if (positional_output && output_option->count() > 0) return usage("give the output once, as OUT or with -o");
  // Tests the value and not the count, so an empty -o "" is refused like a missing one. After this
  // check and the next, `output` is non-empty exactly when --html or --ans was given.
  if ((html || ans) && output.empty()) {
    return usage("--html and --ans need where to write: OUT or --output (-o); - is standard output");
  }
  if (!html && !ans && !output.empty()) return usage("an output is for --html or --ans");

  auto fail = [](const quorix::DosError& error) {
    std::fprintf(stderr, "quorix-view: %s\n", quorix::tools::Describe(error).c_str());
    return quorix::tools::kExitFailure;
  };
  const auto input_path = quorix::tools::ExistingHostPath(input);
  if (!input_path.ok()) return fail(input_path.error());

  if (std::filesystem::is_directory(input_path.value())) {
    if (!html) return usage("a folder of bulletins is published with --html FOLDER SITE");
    if (output == "-") return usage("a site is a folder of pages: give a folder for it, not -");
    const auto site_path = quorix::tools::NewHostPath(output);
    if (!site_path.ok()) return fail(site_path.error());
    std::string history_path;
    if (!history.empty()) {
      const auto found = quorix::tools::ExistingHostPath(history);
      if (!found.ok()) return fail(found.error());
      history_path = found.value();
    }
    std::vector<std::string> settings_names;
    if (!settings_file.empty()) {
      const auto found = quorix::tools::ExistingHostPath(settings_file);
      if (!found.ok()) return fail(found.error());
      const auto stored = quorix::tools::ReadRegularFile(found.value(), quorix::tools::kSettingsFileLimit);
      if (!stored.ok()) return fail(stored.error());
      // The length is checked before parsing, so ParseSettingsRecord is given at least one whole
      // record; a longer file is accepted.
      if (stored.value().size() < quorix::kSettingsRecordSize) {
        return fail(quorix::MakeDosError(quorix::kReadBeyondEnd, "reading", found.value(),
                                         "shorter than a settings record"));
      }
      const quorix::SettingsRecord settings = quorix::ParseSettingsRecord(stored.value());
      for (const std::string* path : {&settings.list_path, &settings.top_path, &settings.transfers_path,
                                      &settings.callers_path, &settings.who_called_path}) {
        const quorix::ParsedDosPath parsed = quorix::ParseDosPath(*path);
        // Keeps the file name alone: OUT\TOPCALL.BBS gives TOPCALL.BBS. An empty path has no
        // component to take, and one that ends in a separator names a folder, so both are passed
        // over.
        if (!parsed.components.empty() && !parsed.ends_in_separator) settings_names.push_back(parsed.components.back());
      }
    }
    const auto written = quorix::tools::WriteBulletinSite({.bulletin_folder = input_path.value(),
                                                           .site_folder = site_path.value(),
                                                           .history_folder = history_path,
                                                           .hidden_names = hidden,
                                                           .settings_names = settings_names,
                                                           .show_pauses = web_pauses});
    if (!written.ok()) return fail(written.error());
    for (const std::string& warning : written.value().warnings) {
      std::fprintf(stderr, "quorix-view: warning: %s\n", warning.c_str());
    }
    std::printf("quorix-view: %zu bulletins in %zu pages written; open %s/index.html\n",
                written.value().bulletins.size(), written.value().pages, site_path.value().c_str());
    return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
  }

  const auto bytes = quorix::tools::ReadRegularFile(input_path.value(), quorix::tools::kBulletinLimit);
  if (!bytes.ok()) return fail(bytes.error());
  // A view into `bytes`, with no copy, so `bytes` has to live as long as the text is in use.
  const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());

  if (html) {
    const auto blocks = quorix::tools::InterpretBulletin(text, web_pauses);
    const std::string heading = quorix::tools::BulletinTitle(blocks);
    // The file name leads and the heading follows if there is one: TOPCALL.BBS with the heading
    // Top Callers becomes "TOPCALL.BBS - Top Callers".
    const std::string title =
        std::filesystem::path(input_path.value()).filename().string() + (heading.empty() ? "" : " - " + heading);
    const auto status = WriteOutput(output, [&](const quorix::tools::HtmlSink& sink) {
      return quorix::tools::RenderHtmlPage(blocks, {.title = title}, sink);
    });
    return status.ok() ? 0 : fail(status.error());
  }
  if (ans) {
    const auto blocks = quorix::tools::InterpretBulletin(text, false);
    const std::string title = std::filesystem::path(input_path.value()).filename().string();
    const std::string art = quorix::tools::RenderAnsiArt(blocks, {.title = title, .date = FileDate(input_path.value())});
    // The art exists as one string already, so the sink is called once with all of it, while the
    // web page above is handed to the sink by RenderHtmlPage.
    const auto status = WriteOutput(output, [&art](const quorix::tools::HtmlSink& sink) { return sink(art); });
    return status.ok() ? 0 : fail(status.error());
  }

  const auto blocks = quorix::tools::InterpretBulletin(text, !no_pause);
  // A person at a terminal gets the pauses and cleared screens; a pipe gets it all.
  quorix::tools::PrepareAnsiOutput();
  // True only when pauses are wanted and there is a terminal on both standard input and standard
  // output. Clearing the screen, the row count for paging and the waits at block ends all hang on
  // this one value.
  const bool interactive = !no_pause && quorix::tools::IsInteractive();
  const auto texts = quorix::tools::RenderAnsi(blocks, {.clear_screens = interactive});
  // On a terminal: a word when it is narrower than the 80 columns bulletins
  // take, and a screen longer than the terminal is paged as a pager would.
  const quorix::tools::TerminalSize size = interactive ? quorix::tools::OutputTerminalSize() : quorix::tools::TerminalSize{};
  // A width of 0 means not known, or not asked for, and gives no warning.
  if (size.columns > 0 && size.columns < quorix::tools::kCallerColumns) {
    std::fprintf(stderr, "quorix-view: warning: the terminal is %d columns wide; bulletins take %d, so lines wrap\n",
                 size.columns, quorix::tools::kCallerColumns);
  }
  constexpr std::string_view kMorePrompt = "\x1b[0;7m-- more: any key, q to stop --\x1b[0m";
  // Returns to the first column and erases to the end of the line, which takes away a prompt that
  // is still the last thing on its line.
  constexpr std::string_view kPromptGone = "\r\x1b[K";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::vector<std::string_view> pages = quorix::tools::PagesForTerminal(texts[i], interactive ? size.rows : 0);
    for (std::size_t page = 0; page < pages.size(); ++page) {
      std::fwrite(pages[page].data(), 1, pages[page].size(), stdout);
      // The last page has no prompt; whether to wait after it depends on the block's own pause,
      // below.
      if (page + 1 == pages.size()) break;
      std::fwrite(kMorePrompt.data(), 1, kMorePrompt.size(), stdout);
      // The prompt ends without a newline and WaitForKey reads the descriptor directly, so without
      // this flush the program could wait for a key with the prompt still in the buffer.
      std::fflush(stdout);
      const bool go_on = quorix::tools::WaitForKey();
      // Erased before the answer is looked at, so the prompt also disappears when the reader
      // stops.
      std::fwrite(kPromptGone.data(), 1, kPromptGone.size(), stdout);
      if (!go_on) return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
    }
    std::fflush(stdout);
    // `blocks` and `texts` are walked with one index, so RenderAnsi has to give one text per
    // block. After the last text there is nothing to hold back, so a closing pause does not wait.
    if (interactive && blocks[i].ends_with_pause && i + 1 < texts.size()) {
      if (!quorix::tools::WaitForKey()) break;
    }
  }
  return std::fflush(stdout) == 0 ? 0 : quorix::tools::kExitFailure;
}
