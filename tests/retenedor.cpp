// retenedor: holds a file open the way another Windows program (the timetabler) would, for the
// tests of a table in use. Opens FILE for reading and writing with the sharing given, writes
// "listo" on standard output, and keeps the file open until its standard input closes.
//
//   retenedor FILE ninguno|lectura|lectura-escritura
#include <windows.h>

#include <shellapi.h>

#include <string_view>

int main() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (args == nullptr || count != 3) return 2;
  const std::wstring_view sharing = args[2];
  DWORD share = 0;
  if (sharing == L"lectura") {
    share = FILE_SHARE_READ;
  } else if (sharing == L"lectura-escritura") {
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  } else if (sharing != L"ninguno") {
    return 2;
  }
  const HANDLE file = ::CreateFileW(args[1], GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;

  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "listo\n", 6, &written, nullptr);
  char ignored = 0;
  DWORD read = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &ignored, 1, &read, nullptr) && read > 0) {
  }
  ::CloseHandle(file);
  ::LocalFree(args);
  return 0;
}
