// The key map editor's Qt window, as the two files of its code share it:
// QtKeyMapWindow.cpp builds and fills it, QtKeyMapView.cpp holds the record,
// the message line and the questions it asks.
#pragma once

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <optional>
#include <vector>

#include "platform/linux/QtKeyMapWindow.h"
#include "platform/linux/wayland/ShortcutsInhibitor.h"

namespace plat::desktop {

// The window itself, with its controls. It keeps no state of the model:
// `updating_` only tells the user's changes from the ones the program shows.
class KeyMapView : public QWidget {
 public:
  KeyMapView(QtKeyMapWindow& owner, const KeyMapWindowDesc& desc, const QIcon& icon, Guard guard,
             QtKeyMapWindow::KeyReader readKey);
  ~KeyMapView() override { SetRecording(false); }

  void Open();
  void SetRows(const std::vector<KeyMapRowText>& rows);
  void ShowFields(const KeyMapFields& fields);
  void SetRecording(bool on);
  void SetMessage(const AnsiString& text, bool error);
  AnsiString PickProgram();
  SaveAnswer AskSave();
  bool AskYesNo(const AnsiString& question);
  void SetPages(const std::vector<AnsiString>& names, int current);
  std::optional<KeyMapLayoutAnswer> AskLayout(const std::vector<AnsiString>& openPrograms,
                                              const KeyMapLayoutAnswer& current);
  void IgnorePlayedKeys(int count);

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The program decides: it closes the window through Close().
    event->ignore();
    Report(owner_.OnClose);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Enter that no control took (a button takes it itself): Save, as the
    // default button of a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
      Report(owner_.OnSave);
    else
      QWidget::keyPressEvent(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Another window in front ends a record that waits, with no change.
    if (event->type() == QEvent::ActivationChange && recording_ && !isActiveWindow()) Report(owner_.OnRecord);
  }

 private:
  template <typename Fn, typename... Args>
  void Report(const Fn& handler, Args... args) {
    if (updating_ || !handler) return;
    guard_([&] { handler(args...); });
  }
  QPushButton* Button(const AnsiString& text, const std::function<void()>* handler);
  // A question with the answers Да and Нет, and Отмена with `withCancel`.
  SaveAnswer Ask(const AnsiString& question, bool withCancel);
  // The held-button choice and the mode button, in a row of their own.
  QLayout* HoldRow();
  void EnableFields(bool on);
  // Fits the columns to their texts; the width that the table wants then.
  int FitColumns();
  void ReportModifiers() {
    Report(owner_.OnModifiers, ctrl_->isChecked(), alt_->isChecked(), shift_->isChecked(), win_->isChecked());
  }
  // The application's key events come here while a record waits or keys
  // that the program played are on their way.
  void WatchKeys() {
    if (recording_ || played_ > 0)
      qApp->installEventFilter(this);
    else
      qApp->removeEventFilter(this);
  }
  bool TakePlayedKey(QEvent* event);
  // The program's message, or while a record waits the warning that the
  // desktop may take the key.
  void ShowMessageLine();

  QtKeyMapWindow& owner_;
  KeyMapWindowDesc desc_;
  Guard guard_;
  QtKeyMapWindow::KeyReader readKey_;
  bool updating_ = false;
  bool recording_ = false;
  bool placed_ = false;
  // Key transitions that the program is typing into this window, and since
  // when: they are no command of it.
  int played_ = 0;
  QElapsedTimer playedSince_;
  AnsiString messageText_;
  bool messageError_ = false;
  wayland::ShortcutsInhibitor inhibitor_;

  QTabBar* pages_;
  QTableWidget* table_;
  QLabel* message_;
  QLineEdit *comment_, *keys_, *command_, *delay_;
  QCheckBox *ctrl_, *alt_, *shift_, *win_;
  QComboBox *keyChoice_, *preset_, *hold_;
  QPushButton *record_, *browse_, *test_, *apply_, *save_, *cancel_, *addLayout_, *editLayout_, *removeLayout_;
  QLineEdit *longMs_, *longKeys_;
  QLabel *longMsLabel_, *longKeysLabel_;
  QCheckBox* switch_;
};

}  // namespace plat::desktop
