// The keyboard configuration as the desktops and the system keep it.
#include <gtest/gtest.h>

#include "platform/evdev/KeyboardConfig.h"

namespace {

using namespace plat::evdev;

struct Case {
  const char* what;
  std::string text;
  std::optional<KeyboardConfig> expected;
};

TEST(KeyboardConfig, EveryFormat) {
  const Case cases[] = {
      {"GNOME, two layouts and an input method",
       "[('xkb', 'ru'), ('ibus', 'mozc-jp'), ('xkb', 'de+nodeadkeys')]\n",
       KeyboardConfig{"", {"ru", "de"}, {"", "nodeadkeys"}, ""}},
      {"GNOME, none", "@a(ss) []\n", std::nullopt},
      {"GNOME, input methods only", "[('ibus', 'anthy')]", std::nullopt},
      {"KDE", "[$Version]\nupdate_info=kxkb.upd:remove-empty-lists\n\n[Layout]\nDisplayNames=,\nLayoutList=fr,us\n"
              "Model=pc105\nOptions=grp:alt_shift_toggle\nUse=true\nVariantList=oss,\n",
       KeyboardConfig{"pc105", {"fr", "us"}, {"oss", ""}, "grp:alt_shift_toggle"}},
      {"KDE leaving the layout to the system", "[Layout]\nLayoutList=fr\nUse=false\n", std::nullopt},
      {"KDE, a LayoutList of another group does not count", "[Other]\nLayoutList=fr\n[Layout]\nUse=true\n", std::nullopt},
      {"localectl",
       "   System Locale: LANG=de_DE.UTF-8\n       VC Keymap: de-latin1\n      X11 Layout: de,us\n"
       "       X11 Model: pc105\n     X11 Variant: nodeadkeys\n     X11 Options: terminate:ctrl_alt_bksp\n",
       KeyboardConfig{"pc105", {"de", "us"}, {"nodeadkeys", ""}, "terminate:ctrl_alt_bksp"}},
      {"localectl without an X11 layout", "   System Locale: LANG=C.UTF-8\n       VC Keymap: n/a\n      X11 Layout: n/a\n",
       std::nullopt},
      {"/etc/default/keyboard",
       "# KEYBOARD CONFIGURATION FILE\n\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr\"\nXKBVARIANT=\"\"\nXKBOPTIONS=\"\"\n\n"
       "BACKSPACE=\"guess\"\n",
       KeyboardConfig{"pc105", {"fr"}, {""}, ""}},
      {"/etc/default/keyboard, unquoted, more variants than layouts", "XKBLAYOUT=us\nXKBVARIANT=intl,extra\n",
       KeyboardConfig{"", {"us"}, {"intl"}, ""}},
      {"nothing that is known", "hello\n", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = ParseKeyboardConfig(c.text);
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (got && c.expected) {
      EXPECT_EQ(got->layouts, c.expected->layouts) << c.what;
      EXPECT_EQ(got->variants, c.expected->variants) << c.what;
      EXPECT_EQ(got->model, c.expected->model) << c.what;
      EXPECT_EQ(got->options, c.expected->options) << c.what;
    }
  }
}

}  // namespace
