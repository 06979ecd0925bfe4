#include "platform/win32/files/Text.h"

namespace plat::win {

namespace {
std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, DWORD flags, const std::wstring& text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}
}  // namespace

std::wstring Widen(const std::string& text) { return ToWide(kProgramCodePage, text); }
std::string Narrow(const std::wstring& text) { return FromWide(kProgramCodePage, WC_NO_BEST_FIT_CHARS, text); }
std::wstring WidenUtf8(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string NarrowUtf8(const std::wstring& text) { return FromWide(CP_UTF8, 0, text); }

std::wstring FilePath(const std::string& path) {
  std::wstring w = WidenUtf8(path);
  // Below 248 characters every file function takes the plain form (248 is
  // the limit for folders, 260 for files).
  if (w.size() < 248 || w.compare(0, 4, L"\\\\?\\") == 0) return w;
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  const bool drive = w.size() >= 3 && w[1] == L':' && w[2] == L'\\';
  const bool unc = w.compare(0, 2, L"\\\\") == 0;
  if (drive) return L"\\\\?\\" + w;
  if (unc) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;  // relative: the long form does not apply
}

std::string SystemErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(error);
  return Narrow(text);
}

}  // namespace plat::win
