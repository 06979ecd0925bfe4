#include "platform/linux/QtKeyMapWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "platform/linux/QtKeyMapView.h"
#include "platform/linux/QtText.h"

namespace plat::desktop {

namespace {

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
  pages_ = new QTabBar;
  pages_->setExpanding(false);
  pages_->setDrawBase(false);
  addLayout_ = Button(desc_.addLayout, &owner_.OnAddLayout);
  editLayout_ = Button(desc_.editLayout, &owner_.OnEditLayout);
  editLayout_->setVisible(false);
  removeLayout_ = Button(desc_.removeLayout, &owner_.OnRemoveLayout);
  removeLayout_->setEnabled(false);
  QObject::connect(pages_, &QTabBar::currentChanged, this, [this](int page) { Report(owner_.OnPage, page); });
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
  hold_ = new QComboBox;
  for (const auto& name : desc_.holdNames) hold_->addItem(Display(name));
  longMs_ = new QLineEdit;
  longKeys_ = new QLineEdit;
  longMsLabel_ = Label(desc_.longMs, longMs_);
  longKeysLabel_ = Label(desc_.longKeys, longKeys_);
  switch_ = new QCheckBox(Display(desc_.switchMode));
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
  // The long press's time takes a few digits; its keys a combination such
  // as "Ctrl+Shift+F12".
  longMs_->setMaximumWidth(delay_->maximumWidth());
  longMs_->setMinimumWidth(longMs_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
  longKeys_->setMinimumWidth(longKeys_->fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Shift+F12")) + 16);
  // Their room is kept while they are hidden: the window keeps its size
  // when the choice changes.
  for (QWidget* w : std::initializer_list<QWidget*>{longMs_, longKeys_, longMsLabel_, longKeysLabel_}) {
    QSizePolicy policy = w->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    w->setSizePolicy(policy);
  }

  QObject::connect(comment_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { Report(owner_.OnEdit, KeyMapField::Comment, t.toStdString()); });
  QObject::connect(command_, &QLineEdit::textEdited, this,
                   [this](const QString& t) { Report(owner_.OnEdit, KeyMapField::Command, t.toStdString()); });
  const std::pair<QLineEdit*, KeyMapField> edits[] = {{delay_, KeyMapField::Delay},
                                                       {longMs_, KeyMapField::LongMs},
                                                       {longKeys_, KeyMapField::LongKeys}};
  for (const auto& [edit, field] : edits)
    QObject::connect(edit, &QLineEdit::textEdited, this,
                     [this, field = field](const QString& t) { Report(owner_.OnEdit, field, t.toStdString()); });
  QObject::connect(hold_, qOverload<int>(&QComboBox::activated), this,
                   [this](int index) { Report(owner_.OnHold, index); });
  QObject::connect(switch_, &QCheckBox::clicked, this, [this](bool on) { Report(owner_.OnSwitch, on); });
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
  fields->addWidget(Label(desc_.holdLabel, hold_), 5, 0);
  fields->addLayout(HoldRow(), 5, 1, 1, 3);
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

  auto* top = new QHBoxLayout;
  top->addWidget(pages_, 1);
  top->addWidget(editLayout_);
  top->addWidget(removeLayout_);
  top->addWidget(addLayout_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  layout->addWidget(message_);
  layout->addLayout(fields);
  layout->addSpacing(6);
  layout->addLayout(bottom);

  QWidget* order[] = {pages_,   editLayout_, removeLayout_, addLayout_, table_, comment_, record_, ctrl_,   alt_,   shift_,
                      win_,     keyChoice_, command_, browse_, test_,  delay_,  hold_,  longMs_,
                      longKeys_, switch_,   preset_, apply_,   save_,  cancel_};
  for (std::size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  keys_->setFocusPolicy(Qt::NoFocus);
  EnableFields(false);
}

QLayout* KeyMapView::HoldRow() {
  auto* row = new QHBoxLayout;
  row->addWidget(hold_);
  row->addSpacing(12);
  row->addWidget(longMsLabel_);
  row->addWidget(longMs_);
  row->addWidget(longKeysLabel_);
  row->addWidget(longKeys_, 1);
  row->addStretch(0);
  row->addSpacing(12);
  row->addWidget(switch_);
  return row;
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
                                                     command_, browse_, test_, delay_, hold_, longMs_, longKeys_,
                                                     switch_})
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
      // A layout's slot that plays the everywhere one is greyed.
      item->setForeground(palette().brush(row.inherited ? QPalette::Disabled : QPalette::Active, QPalette::Text));
      // What the remote sends beside the section, the whole text of the others.
      item->setToolTip(c == 0 ? Display(row.received) : text);
    }
  }
  // "как везде: …" may be wider than the keys that the column was fitted to.
  const int keysWidth = table_->columnWidth(2);
  table_->resizeColumnToContents(2);
  table_->setColumnWidth(2, std::max(keysWidth, table_->columnWidth(2)));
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
  hold_->setCurrentIndex(f.hold);
  // The long press's time and keys only where the button has one.
  const bool isLong = f.row >= 0 && f.hold == 2;
  for (QWidget* w : std::initializer_list<QWidget*>{longMs_, longKeys_, longMsLabel_, longKeysLabel_})
    w->setVisible(isLong);
  SetTextIfChanged(longMs_, f.longMs);
  SetTextIfChanged(longKeys_, f.longKeys);
  switch_->setChecked(f.switchMode);
  updating_ = false;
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

void QtKeyMapWindow::SetPages(const std::vector<AnsiString>& names, int current) { view_->SetPages(names, current); }

std::optional<KeyMapLayoutAnswer> QtKeyMapWindow::AskLayout(const std::vector<AnsiString>& openPrograms,
                                                            const KeyMapLayoutAnswer& current) {
  return view_->AskLayout(openPrograms, current);
}

AnsiString QtKeyMapWindow::PickProgram() { return view_->PickProgram(); }

SaveAnswer QtKeyMapWindow::AskSave() { return view_->AskSave(); }

bool QtKeyMapWindow::AskYesNo(const AnsiString& question) { return view_->AskYesNo(question); }

void QtKeyMapWindow::IgnorePlayedKeys(int count) { view_->IgnorePlayedKeys(count); }

}  // namespace plat::desktop
