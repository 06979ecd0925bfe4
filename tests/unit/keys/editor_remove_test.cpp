// Removing a layout in the key map editor: its tab goes at once, its
// sections only when the file is saved, and nothing else in the file moves.
#include <gtest/gtest.h>

#include <string>

#include "keys/KeyMapEditor.h"
#include "keys/Layouts.h"
#include "platform/sim/SimFiles.h"

namespace {

const std::string kPath = "C:\\ZEMRO2\\ZEMRO2.ini";
const std::string kHead = "; my remote\n[KEY_3]\nKEY=67\n";
const std::string kVideo = "[LAYOUT_4]\nNAME=Video\nPROGRAM=vlc\n; note in a layout\n\n[LAYOUT_4.KEY_2]\nKEY=0xB3\n";
const std::string kWeb = "[LAYOUT_5]\nNAME=Web\nPROGRAM=firefox\n";
// A slot section that names no slot, spelt in small letters, and one of
// the other layout's.
const std::string kVideoBadSlot = "[layout_4.key_99]\nKEY=1\n";
const std::string kWebSlot = "[LAYOUT_5.KEY_1]\nKEY=65\n";
const std::string kTail = "[Other]\nfoo = bar";
const std::string kFile = kHead + kVideo + kWeb + kVideoBadSlot + kWebSlot + kTail;

keys::Layouts Read(sim::SimFiles& files) {
  ini::IniFile ini(files, kPath, ini::IniFile::Access::Preview);
  keys::Layouts layouts;
  keys::LoadLayouts(ini, layouts);
  return layouts;
}

TEST(EditorRemove, ALayoutGoesWithEverySectionOfItsOwn) {
  const struct {
    const char* name;
    bool addFirst;  // "Для программы…" before, and that layout removed
    int page;       // the tab removed
    std::string shown;  // the tab on show afterwards
    std::string after;  // the file after Save
  } cases[] = {
      {"the first layout", false, 1, "Web", kHead + kWeb + kWebSlot + kTail},
      {"the last layout", false, 2, "Video", kHead + kVideo + kVideoBadSlot + kTail},
      {"a layout added and removed", true, 3, "Web", kFile},
  };
  for (const auto& c : cases) {
    sim::SimFiles files;
    files.files[kPath] = kFile;
    keys::KeyMapEditor editor;
    editor.Load(files, kPath);
    ASSERT_EQ(editor.PageCount(), 3) << c.name;
    EXPECT_FALSE(editor.RemoveLayout()) << "there is no layout on \"Везде\"";
    if (c.addFirst) ASSERT_FALSE(editor.AddLayout("mpv", "", "").has_value());
    editor.SelectPage(c.page);
    editor.Select(1);
    ASSERT_TRUE(editor.RemoveLayout()) << c.name;
    EXPECT_EQ(editor.PageCount(), c.addFirst ? 3 : 2) << c.name;
    EXPECT_EQ(editor.PageName(editor.Page()), c.shown) << c.name;
    EXPECT_EQ(editor.Selected(), -1) << c.name;
    EXPECT_EQ(editor.Changed(), !c.addFirst) << c.name;
    EXPECT_EQ(files.At(kPath), kFile) << "nothing before Save: " << c.name;

    editor.Save(files, kPath);
    EXPECT_EQ(files.At(kPath), c.after) << c.name;
    EXPECT_FALSE(editor.Changed()) << c.name;
    EXPECT_EQ(Read(files).list.size(), 2u - (c.addFirst ? 0 : 1)) << c.name;
  }
}

TEST(EditorRemove, AFailedSaveKeepsTheRemovalForTheNextOne) {
  sim::SimFiles files;
  files.files[kPath] = kFile;
  keys::KeyMapEditor editor;
  editor.Load(files, kPath);
  editor.SelectPage(1);
  editor.RemoveLayout();
  editor.AddLayout("mpv", "", "");
  files.readOnly.insert(kPath);
  EXPECT_THROW(editor.Save(files, kPath), plat::Exception);
  EXPECT_EQ(files.At(kPath), kFile);
  EXPECT_TRUE(editor.Changed());

  files.readOnly.clear();
  editor.Save(files, kPath);
  // The new layout takes the next number after those left.
  EXPECT_EQ(files.At(kPath), kHead + kWeb + kWebSlot + kTail + "\r\n[LAYOUT_6]\r\nNAME=mpv\r\nPROGRAM=mpv\r\n");
}

}  // namespace
