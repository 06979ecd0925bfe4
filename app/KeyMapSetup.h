// The key map editor at work: the model, its window, and the running
// program's part (apply a saved map, play a slot for "Проверить"). The
// window only shows and reports; the model holds every rule.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keys/KeyMapEditor.h"
#include "platform/Platform.h"

namespace app {

class KeyMapSetup {
 public:
  // What the running program does for the editor.
  struct Host {
    // The map was saved: the program plays it from now on.
    std::function<void(const keys::KeyMap& map)> applied;
    // "Проверить": play this slot of the edited (unsaved) map once.
    std::function<void(int slot, const keys::KeyMap& map)> test;
    // The window has closed (saved or not).
    std::function<void()> closed;
    // The programs with a window open now, for "Для программы…".
    std::function<std::vector<std::string>()> openPrograms;
  };

  KeyMapSetup(std::unique_ptr<plat::KeyMapWindow> window, plat::FileSystem& files, plat::AnsiString fileName,
              Host host);

  // The window's description: captions, lists, help line.
  static plat::KeyMapWindowDesc Desc();

  // Reads the file and opens the window, or brings an open one to the
  // front.
  void Open();
  bool IsOpen() const { return !closing_ && window_->IsOpen(); }
  // True while the remote's buttons belong to the editor: it is open and
  // in front.
  bool TakesRemoteButtons() const { return window_->IsOpen() && window_->InFront(); }
  // Learn: a remote button selects its row.
  void RemoteButton(std::int32_t hotKey);

  const keys::KeyMapEditor& Model() const { return model_; }

 private:
  // The tabs, the table, the fields and the message line afresh.
  void ShowAll();
  void ShowPages();
  void ShowRows();
  // "Для программы…", or with `change` "Изменить…" of the layout on show.
  void AskLayout(bool change);
  // "Удалить" of the layout on show, once the user says yes.
  void RemoveLayout();
  // The selected row changed by a choice: the table and the fields show it.
  void ShowChange();
  void ShowSelected();
  void Edit(plat::KeyMapField field, const std::string& text);
  void ShowMessage();
  void Save();
  void Close();
  void Finish();

  std::unique_ptr<plat::KeyMapWindow> window_;
  plat::FileSystem& files_;
  plat::AnsiString fileName_;
  Host host_;
  keys::KeyMapEditor model_;
  bool closing_ = false;  // Finish has begun: the window is as good as closed
};

}  // namespace app
