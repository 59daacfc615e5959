/*
 * Starts the program with CreateProcessA, waits for it without a time limit and reads its exit
 * code. The three standard streams are opened first as inheritable handles and closed here on
 * success and failure alike. The result stays -1 unless an exit code was obtained.
 */
#include <windows.h>

#include <cstdio>

#include "tests/support/platform.h"

namespace quorix::testing {

namespace {

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle inheritable; without it the child could not use the handle, even though
  // CreateProcessA is told to pass handles on.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// The program is started directly, without cmd.exe and its quoting rules.
int RunProgram(const std::string& program, const std::string& arguments, const std::string& out_path,
               const std::string& err_path) {
  const HANDLE in = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = OpenInheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
  // Sharing one handle gives both streams one file position, so neither overwrites the other's
  // output.
  const HANDLE err = err_path.empty() ? out : OpenInheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
  int exit_code = -1;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "cannot open the standard streams for %s: error %lu\n", program.c_str(), ::GetLastError());
  } else {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The quotes keep a program path with spaces together as the first argument.
    std::string command_line = "\"" + program + "\" " + arguments;
    PROCESS_INFORMATION process{};
    if (::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                         &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (::GetExitCodeProcess(process.hProcess, &code)) exit_code = static_cast<int>(code);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    } else {
      std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), ::GetLastError());
    }
  }
  // A shared handle is listed once, so it is not closed twice.
  for (const HANDLE handle : {in, out, err == out ? INVALID_HANDLE_VALUE : err}) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
  return exit_code;
}

}  // namespace quorix::testing
