#include "platform/linux/QtKeyMapWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "platform/linux/QtText.h"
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

  QTableWidget* table_;
  QLabel* message_;
  QLineEdit *comment_, *keys_, *command_, *delay_;
  QCheckBox *ctrl_, *alt_, *shift_, *win_;
  QComboBox *keyChoice_, *preset_;
  QPushButton *record_, *browse_, *test_, *apply_, *save_, *cancel_;
};

namespace {

// While a record waits on a Wayland desktop that keeps its own shortcuts.
constexpr char kDesktopMayTakeKey[] =
    "Сочетания рабочего стола могут перехватить клавишу: тогда выберите её в списке «Клавиша:».";

QLabel* Label(const AnsiString& text, QWidget* buddy) {
  auto* label = new QLabel(Display(text));
  label->setBuddy(buddy);
  return label;
}

void SetTextIfChanged(QLineEdit* edit, const AnsiString& text) {
  const QString shown = Display(text);
  if (edit->text() != shown) {
    edit->setText(shown);
    edit->setCursorPosition(0);
  }
}

}  // namespace

KeyMapView::KeyMapView(QtKeyMapWindow& owner, const KeyMapWindowDesc& desc, const QIcon& icon, Guard guard,
                       QtKeyMapWindow::KeyReader readKey)
    : owner_(owner), desc_(desc), guard_(std::move(guard)), readKey_(std::move(readKey)) {
  // Above the program's own window, which stays on top as well.
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  setWindowTitle(Display(desc_.caption));
  setWindowIcon(icon);

  // Created in the order of the Tab key.
  table_ = new QTableWidget(0, 5);
  QStringList headers;
  for (const auto& column : desc_.columns) headers << Display(column);
  table_->setHorizontalHeaderLabels(headers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setTabKeyNavigation(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->setTextElideMode(Qt::ElideMiddle);
  QHeaderView* header = table_->horizontalHeader();
  // The columns are as wide as their texts when the window opens, the name
  // within a limit (a COMMENT may be long); the command takes the rest.
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(3, QHeaderView::Stretch);
  // Rows as high as a line of text; twelve in view, the rest a scroll away.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
  table_->setMinimumHeight(header->sizeHint().height() + 12 * table_->verticalHeader()->defaultSectionSize() +
                           2 * table_->frameWidth());
  // A row that the user selects; the table's own current cell, which it
  // sets when it first gets the focus, selects nothing.
  QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.size() == 1) Report(owner_.OnSelectRow, rows.front().row());
  });

  message_ = new QLabel;
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  inhibitor_.OnChange = [this] { ShowMessageLine(); };

  comment_ = new QLineEdit;
  keys_ = new QLineEdit;
  keys_->setReadOnly(true);  // set by record, the modifiers and the key
  record_ = Button(desc_.record, &owner_.OnRecord);
  ctrl_ = new QCheckBox(Display(desc_.modifiers[0]));
  alt_ = new QCheckBox(Display(desc_.modifiers[1]));
  shift_ = new QCheckBox(Display(desc_.modifiers[2]));
  win_ = new QCheckBox(Display(desc_.modifiers[3]));
  keyChoice_ = new QComboBox;
  for (const auto& name : desc_.keyNames) keyChoice_->addItem(Display(name));
  keyChoice_->setMaxVisibleItems(20);
  command_ = new QLineEdit;
  browse_ = Button(desc_.browse, &owner_.OnBrowse);
  test_ = Button(desc_.test, &owner_.OnTest);
  delay_ = new QLineEdit;
  preset_ = new QComboBox;
  for (const auto& name : desc_.presetNames) preset_->addItem(Display(name));
  apply_ = Button(desc_.presetApply, nullptr);
  save_ = Button(desc_.save, &owner_.OnSave);
  cancel_ = Button(desc_.cancel, &owner_.OnCancel);

  // "Записать" keeps one width whether it waits or not.
  record_->setText(Display(desc_.recording));
  const int waitingWidth = record_->sizeHint().width();
  record_->setText(Display(desc_.record));
  record_->setMinimumWidth(std::max(waitingWidth, record_->sizeHint().width()));
  // Room for a few digits, not the whole line.
  delay_->setMaximumWidth(delay_->fontMetrics().horizontalAdvance(QStringLiteral("000000000")) + 16);

  QObject::connect(comment_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { Report(owner_.OnEdit, KeyMapField::Comment, t.toStdString()); });
  QObject::connect(command_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { Report(owner_.OnEdit, KeyMapField::Command, t.toStdString()); });
  QObject::connect(delay_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { Report(owner_.OnEdit, KeyMapField::Delay, t.toStdString()); });
  for (QCheckBox* box : {ctrl_, alt_, shift_, win_})
    QObject::connect(box, &QCheckBox::clicked, this, [this] { ReportModifiers(); });
  QObject::connect(keyChoice_, qOverload<int>(&QComboBox::activated), this,
                   [this](int index) { Report(owner_.OnKeyChoice, index); });
  QObject::connect(apply_, &QPushButton::clicked, this,
                   [this] { Report(owner_.OnPreset, preset_->currentIndex()); });

  auto* fields = new QGridLayout;
  fields->addWidget(Label(desc_.comment, comment_), 0, 0);
  fields->addWidget(comment_, 0, 1, 1, 3);
  fields->addWidget(Label(desc_.keys, keys_), 1, 0);
  fields->addWidget(keys_, 1, 1, 1, 2);
  fields->addWidget(record_, 1, 3);
  auto* keyRow = new QHBoxLayout;
  for (QCheckBox* box : {ctrl_, alt_, shift_, win_}) keyRow->addWidget(box);
  keyRow->addSpacing(12);
  keyRow->addWidget(Label(desc_.keyLabel, keyChoice_));
  keyRow->addWidget(keyChoice_, 1);
  fields->addLayout(keyRow, 2, 1, 1, 3);
  fields->addWidget(Label(desc_.command, command_), 3, 0);
  fields->addWidget(command_, 3, 1);
  fields->addWidget(browse_, 3, 2);
  fields->addWidget(test_, 3, 3);
  fields->addWidget(Label(desc_.delay, delay_), 4, 0);
  fields->addWidget(delay_, 4, 1, Qt::AlignLeft);
  fields->setColumnStretch(1, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Label(desc_.presetLabel, preset_));
  bottom->addWidget(preset_);
  bottom->addWidget(apply_);
  bottom->addStretch(1);
  bottom->addWidget(save_);
  bottom->addWidget(cancel_);

  // Esc closes, as the close button does (while a record waits, it is
  // recorded).
  auto* escape = new QShortcut(QKeySequence::Cancel, this);
  QObject::connect(escape, &QShortcut::activated, this, [this] { Report(owner_.OnClose); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);
  layout->addWidget(message_);
  layout->addLayout(fields);
  layout->addSpacing(6);
  layout->addLayout(bottom);

  QWidget* order[] = {table_, comment_, record_, ctrl_, alt_, shift_, win_, keyChoice_,
                      command_, browse_, test_, delay_, preset_, apply_, save_, cancel_};
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  keys_->setFocusPolicy(Qt::NoFocus);
  EnableFields(false);
}

QPushButton* KeyMapView::Button(const AnsiString& text, const std::function<void()>* handler) {
  auto* button = new QPushButton(Display(text));
  // Enter presses the button that has the focus, as on Windows.
  button->setAutoDefault(true);
  if (handler) QObject::connect(button, &QPushButton::clicked, this, [this, handler] { Report(*handler); });
  return button;
}

void KeyMapView::EnableFields(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{comment_, keys_, record_, ctrl_, alt_, shift_, win_, keyChoice_,
                                                     command_, browse_, test_, delay_})
    w->setEnabled(on);
}

int KeyMapView::FitColumns() {
  const int chars = fontMetrics().averageCharWidth();
  int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width() + 30 * chars;
  for (int c : {0, 1, 2, 4}) {
    table_->resizeColumnToContents(c);
    // A little air beside the headers, which fit to the pixel otherwise.
    table_->setColumnWidth(c, std::min(table_->columnWidth(c) + chars, c == 1 ? 40 * chars : INT_MAX));
    width += table_->columnWidth(c);
  }
  return width;
}

void KeyMapView::Open() {
  const int tableWidth = isVisible() ? 0 : FitColumns();
  if (!placed_) {
    // As large as its contents want, within the screen, and centred on it.
    QRect area(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
    const QMargins margins = layout()->contentsMargins();
    const QSize want = sizeHint().expandedTo(QSize(tableWidth + margins.left() + margins.right(), 0));
    const QSize size = want.boundedTo(area.size() * 0.95).expandedTo(minimumSizeHint());
    resize(size);
    move(area.x() + std::max(0, (area.width() - size.width()) / 2),
         area.y() + std::max(0, (area.height() - size.height()) / 2));
    placed_ = true;
  }
  const bool wasOpen = isVisible();
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
  if (!wasOpen) table_->setFocus();
}

void KeyMapView::SetRows(const std::vector<KeyMapRowText>& rows) {
  updating_ = true;
  if (table_->rowCount() != static_cast<int>(rows.size())) table_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const KeyMapRowText& row = rows[r];
    const AnsiString* cells[] = {&row.section, &row.comment, &row.keys, &row.command, &row.delay};
    for (int c = 0; c < 5; ++c) {
      QTableWidgetItem* item = table_->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        table_->setItem(r, c, item);
      }
      const QString text = Display(*cells[c]);
      item->setText(text);
      // What the remote sends beside the section, the whole text of the others.
      item->setToolTip(c == 0 ? Display(row.received) : text);
    }
  }
  updating_ = false;
}

void KeyMapView::ShowFields(const KeyMapFields& f) {
  updating_ = true;
  if (f.row < 0 || f.row >= table_->rowCount()) {
    table_->clearSelection();
    table_->setCurrentCell(-1, -1);
  } else if (table_->currentRow() != f.row || table_->selectionModel()->selectedRows().size() != 1) {
    table_->selectRow(f.row);
    table_->setCurrentCell(f.row, 0, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
  }
  if (f.row >= 0 && f.row < table_->rowCount()) table_->scrollToItem(table_->item(f.row, 0));
  EnableFields(f.row >= 0);
  SetTextIfChanged(comment_, f.comment);
  SetTextIfChanged(keys_, f.keys);
  SetTextIfChanged(command_, f.command);
  SetTextIfChanged(delay_, f.delay);
  ctrl_->setChecked(f.ctrl);
  alt_->setChecked(f.alt);
  shift_->setChecked(f.shift);
  win_->setChecked(f.win);
  keyChoice_->setCurrentIndex(f.keyChoice);
  updating_ = false;
}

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

SaveAnswer KeyMapView::AskSave() {
  QMessageBox box(QMessageBox::Question, Display(desc_.caption), Display(desc_.saveQuestion), QMessageBox::NoButton,
                  this);
  QPushButton* yes = box.addButton(Display(desc_.answers[0]), QMessageBox::YesRole);
  QPushButton* no = box.addButton(Display(desc_.answers[1]), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(Display(desc_.answers[2]), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  activateWindow();
  if (box.clickedButton() == yes) return SaveAnswer::Yes;
  if (box.clickedButton() == no) return SaveAnswer::No;
  return SaveAnswer::Cancel;
}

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

QtKeyMapWindow::QtKeyMapWindow(const KeyMapWindowDesc& desc, const QIcon& icon, Guard guard, KeyReader readKey)
    : view_(std::make_unique<KeyMapView>(*this, desc, icon, std::move(guard), std::move(readKey))) {}

QtKeyMapWindow::~QtKeyMapWindow() {
  if (OnGone) OnGone();
}

void QtKeyMapWindow::Show() { view_->Open(); }

void QtKeyMapWindow::Close() {
  view_->SetRecording(false);
  view_->hide();
}

bool QtKeyMapWindow::IsOpen() const { return view_->isVisible(); }

bool QtKeyMapWindow::InFront() const { return view_->isVisible() && view_->isActiveWindow(); }

void QtKeyMapWindow::SetRows(const std::vector<KeyMapRowText>& rows) { view_->SetRows(rows); }

void QtKeyMapWindow::ShowFields(const KeyMapFields& fields) { view_->ShowFields(fields); }

void QtKeyMapWindow::SetRecording(bool on) { view_->SetRecording(on); }

void QtKeyMapWindow::SetMessage(const AnsiString& text, bool error) { view_->SetMessage(text, error); }

AnsiString QtKeyMapWindow::PickProgram() { return view_->PickProgram(); }

SaveAnswer QtKeyMapWindow::AskSave() { return view_->AskSave(); }

void QtKeyMapWindow::IgnorePlayedKeys(int count) { view_->IgnorePlayedKeys(count); }

}  // namespace plat::desktop
