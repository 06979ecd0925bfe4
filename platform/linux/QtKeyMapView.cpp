#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QMessageBox>
#include <QTimer>

#include "platform/linux/QtKeyMapView.h"
#include "platform/linux/QtText.h"

namespace plat::desktop {
namespace {

// While a record waits on a Wayland desktop that keeps its own shortcuts.
constexpr char kDesktopMayTakeKey[] =
    "Сочетания рабочего стола могут перехватить клавишу: тогда выберите её в списке «Клавиша:».";

}  // namespace

void KeyMapView::SetRecording(bool on) {
  if (on == recording_) return;
  recording_ = on;
  record_->setText(Display(on ? desc_.recording : desc_.record));
  if (on) {
    // Every key comes here, whichever widget has the focus and whatever
    // the desktop claims for itself (Super, the media keys): the keyboard
    // is grabbed while the record waits. On Wayland a grab holds only
    // within the program; the compositor is asked to leave the keys to
    // this window.
    WatchKeys();
    grabKeyboard();
    inhibitor_.Begin(windowHandle());
  } else {
    inhibitor_.End();
    releaseKeyboard();
    WatchKeys();
  }
}

void KeyMapView::IgnorePlayedKeys(int count) {
  played_ += count;
  playedSince_.start();
  WatchKeys();
}

bool KeyMapView::TakePlayedKey(QEvent* event) {
  // Keys that never came (a code with no key in the layout) are not waited
  // for long.
  constexpr qint64 kPlayedWaitMs = 1000;
  if (playedSince_.elapsed() > kPlayedWaitMs) {
    played_ = 0;
    QTimer::singleShot(0, this, [this] { WatchKeys(); });
    return false;
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // No shortcut, Esc or access key, acts on it.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      if (!static_cast<QKeyEvent*>(event)->isAutoRepeat() && --played_ == 0)
        QTimer::singleShot(0, this, [this] { WatchKeys(); });
      return true;
    default:
      return false;
  }
}

bool KeyMapView::eventFilter(QObject* watched, QEvent* event) {
  if (played_ > 0 && !recording_ && TakePlayedKey(event)) return true;
  if (!recording_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // No shortcut takes the key away from the record.
      event->accept();
      return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->isAutoRepeat()) return true;
      const std::uint8_t vk = readKey_ ? readKey_(key->nativeScanCode(), key->nativeVirtualKey()) : 0;
      if (vk != 0 && owner_.OnRecordKey) {
        const bool up = event->type() == QEvent::KeyRelease;
        guard_([this, vk, up] { owner_.OnRecordKey(vk, up); });
      }
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

void KeyMapView::SetMessage(const AnsiString& text, bool error) {
  messageText_ = text;
  messageError_ = error;
  ShowMessageLine();
}

void KeyMapView::ShowMessageLine() {
  const bool warn = inhibitor_.Warns();
  message_->setText(warn ? QString::fromUtf8(kDesktopMayTakeKey) : Display(messageText_));
  QPalette palette = message_->palette();
  palette.setColor(QPalette::WindowText, messageError_ && !warn ? QColor(200, 0, 0)
                                                                 : QApplication::palette().color(QPalette::WindowText));
  message_->setPalette(palette);
}

SaveAnswer KeyMapView::Ask(const AnsiString& question, bool withCancel) {
  QMessageBox box(QMessageBox::Question, Display(desc_.caption), Display(question), QMessageBox::NoButton, this);
  QPushButton* yes = box.addButton(Display(desc_.answers[0]), QMessageBox::YesRole);
  QPushButton* no = box.addButton(Display(desc_.answers[1]), QMessageBox::NoRole);
  // Esc and the close button answer Отмена, or Нет where there is none.
  QPushButton* cancel = withCancel ? box.addButton(Display(desc_.answers[2]), QMessageBox::RejectRole) : no;
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  activateWindow();
  if (box.clickedButton() == yes) return SaveAnswer::Yes;
  if (box.clickedButton() == no) return SaveAnswer::No;
  return SaveAnswer::Cancel;
}

SaveAnswer KeyMapView::AskSave() { return Ask(desc_.saveQuestion, true); }

bool KeyMapView::AskYesNo(const AnsiString& question) { return Ask(question, false) == SaveAnswer::Yes; }

AnsiString KeyMapView::PickProgram() {
  const QString filter = Display(desc_.programsFilter) + QStringLiteral(" (*)");
  // The button's text, without its access key and its ellipsis.
  QString caption = Display(desc_.browse).remove(QLatin1Char('&'));
  if (caption.endsWith(QChar(0x2026))) caption.chop(1);
  const QString path = QFileDialog::getOpenFileName(this, caption, QDir::homePath(), filter);
  // The keyboard comes back to the editor, window manager or not.
  activateWindow();
  return path.toStdString();
}

void KeyMapView::SetPages(const std::vector<AnsiString>& names, int current) {
  updating_ = true;
  while (pages_->count() > static_cast<int>(names.size())) pages_->removeTab(pages_->count() - 1);
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (i < pages_->count())
      pages_->setTabText(i, Display(names[i]));
    else
      pages_->addTab(Display(names[i]));
  }
  pages_->setCurrentIndex(current);
  editLayout_->setVisible(current > 0);
  removeLayout_->setEnabled(current > 0);
  updating_ = false;
}

std::optional<KeyMapLayoutAnswer> KeyMapView::AskLayout(const std::vector<AnsiString>& openPrograms,
                                                        const KeyMapLayoutAnswer& current) {
  QDialog dialog(this);
  dialog.setWindowTitle(Display(desc_.layoutCaption));
  // A program open now, or any name typed.
  auto* program = new QComboBox;
  program->setEditable(true);
  program->setObjectName(QStringLiteral("layoutProgram"));
  for (const auto& name : openPrograms) program->addItem(Display(name));
  program->setCurrentText(Display(current.programs));
  auto* name = new QLineEdit(Display(current.name));
  auto* mode = new QLineEdit(Display(current.mode));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* form = new QFormLayout(&dialog);
  const std::pair<const AnsiString*, QWidget*> rows[] = {
      {&desc_.layoutProgram, program}, {&desc_.layoutName, name}, {&desc_.layoutMode, mode}};
  for (const auto& [label, field] : rows) {
    auto* l = new QLabel(Display(*label));
    l->setBuddy(field);
    form->addRow(l, field);
  }
  form->addRow(buttons);
  program->setMinimumWidth(program->fontMetrics().averageCharWidth() * 36);
  program->setFocus();
  const bool taken = dialog.exec() == QDialog::Accepted;
  activateWindow();
  if (!taken) return std::nullopt;
  return KeyMapLayoutAnswer{program->currentText().toStdString(), name->text().toStdString(),
                            mode->text().toStdString()};
}

}  // namespace plat::desktop
