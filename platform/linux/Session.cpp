#include "platform/linux/Session.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace plat::desktop {
namespace {

std::optional<std::string> AbsolutePath(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  while (value->size() > 1 && value->back() == '/') value->pop_back();
  return value;
}

}  // namespace

EnvLookup SystemEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    if (const char* value = ::getenv(name)) return std::string(value);
    if (std::string(name) == "HOME") {
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return std::string(pw->pw_dir);
    }
    return std::nullopt;
  };
}

std::string NoTrayHostNotice(const EnvLookup& env) {
  std::string desktops = env("XDG_CURRENT_DESKTOP").value_or("");
  for (char& c : desktops) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool gnome = false;
  for (std::size_t from = 0; from <= desktops.size();) {
    std::size_t to = desktops.find(':', from);
    if (to == std::string::npos) to = desktops.size();
    gnome = gnome || desktops.compare(from, to - from, "GNOME") == 0;
    from = to + 1;
  }
  std::string text = "Значок ZEMRO2 не виден: на этом рабочем столе нет области уведомлений. ";
  text += gnome ? "В GNOME её даёт расширение «AppIndicator and KStatusNotifierItem Support»: "
                  "установите пакет gnome-shell-extension-appindicator и включите расширение. "
                : "Добавьте на панель область уведомлений (в waybar это модуль tray). ";
  text += "Пока её нет, повторный запуск ZEMRO2 открывает окно программы, а правая кнопка мыши в окне — её меню.";
  return text;
}

bool IsWaylandSession(const EnvLookup& env) {
  if (auto type = env("XDG_SESSION_TYPE"); type && *type == "wayland") return true;
  auto display = env("WAYLAND_DISPLAY");
  return display && !display->empty();
}

bool PlainWindowWanted(const EnvLookup& env) {
  auto plain = env("ZEMRO2_PLAIN_WINDOW");
  return plain && !plain->empty() && *plain != "0";
}

std::string ConfigFolder(const EnvLookup& env) {
  if (auto config = AbsolutePath(env, "XDG_CONFIG_HOME")) return *config + "/zemro2";
  if (auto home = AbsolutePath(env, "HOME")) return (*home == "/" ? "" : *home) + "/.config/zemro2";
  return {};
}

std::string RuntimeFolder(const EnvLookup& env) {
  if (auto runtime = AbsolutePath(env, "XDG_RUNTIME_DIR")) return *runtime;
  return ConfigFolder(env);
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace plat::desktop
