#include "platform/linux/QtForm.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/linux/QtText.h"
#include "platform/linux/wayland/LayerOverlay.h"
#include "platform/linux/wayland/SurfaceSteps.h"

namespace plat::desktop {

// The window itself. Closing it asks the program to end; minimising it
// hides it to the tray, as on Windows.
class StatusWindow : public QWidget {
 public:
  std::function<void()> onClose, onMinimise;
  std::function<void(const QPoint&)> onMenu;
  std::vector<QWidget*> fillers;  // children that cover the whole client area

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (onMenu) onMenu(event->globalPos());
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();  // the program decides; it ends and takes the window with it
    if (onClose) onClose();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && onMinimise) {
      // Leaves the state change first, then goes to the tray.
      QTimer::singleShot(0, this, [this] { onMinimise(); });
    }
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    for (QWidget* w : fillers) w->setGeometry(rect());
  }
};

namespace {

// A font of the Windows program, by its name and its height in pixels.
// Where it is missing, one of about its width, before the desktop's wider
// default: the waiting text must fit the window as it does on Windows.
QFont WindowsFont(const std::string& name, int heightPx) {
  QFont font;
  font.setFamilies({QString::fromStdString(name), "Liberation Sans", "Arimo", "DejaVu Sans Condensed"});
  font.setPixelSize(heightPx);
  return font;
}

QColor BandColour(const Rgb& from, const Rgb& to, int i, int n) {
  const double f = n <= 1 ? 0.0 : double(i) / (n - 1);
  auto mix = [f](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * f)); };
  return QColor(mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b));
}

// A horizontal gradient in bands of equal width, with an optional label.
class GradientWidget : public QWidget {
 public:
  GradientWidget(QWidget* parent, const GradientDesc& desc, const LabelDesc* label)
      : QWidget(parent), desc_(desc) {
    if (label) {
      label_ = Display(label->text);
      labelColour_ = QColor(label->color.r, label->color.g, label->color.b);
      labelLeft_ = label->left;
      labelTop_ = label->top;
      labelFont_ = WindowsFont(label->fontName, label->fontHeightPx);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int w = width(), n = desc_.bands > 0 ? desc_.bands : 1;
    for (int i = 0; i < n; ++i) {
      const int left = static_cast<int>(std::int64_t(w) * i / n);
      const int right = static_cast<int>(std::int64_t(w) * (i + 1) / n);
      if (right > left) p.fillRect(left, 0, right - left, height(), BandColour(desc_.from, desc_.to, i, n));
    }
    if (!label_.isEmpty()) {
      p.setFont(labelFont_);
      p.setPen(labelColour_);
      // The label's top edge at labelTop_, as Windows places text.
      p.drawText(QPoint(labelLeft_, labelTop_ + QFontMetrics(labelFont_).ascent()), label_);
    }
  }

 private:
  GradientDesc desc_;
  QString label_;
  QColor labelColour_;
  QFont labelFont_;
  int labelLeft_ = 0, labelTop_ = 0;
};

// A control whose widget belongs to the window; it goes with whichever of
// the two goes first. `changed` tells the form of a change that shows; it
// runs only while the widget, and so the form, is there.
template <typename Base>
class WidgetControl : public Base {
 public:
  WidgetControl(QWidget* widget, bool visible, std::function<void()> changed)
      : widget_(widget), visible_(visible), changed_(std::move(changed)) {
    widget_->setVisible(visible);
  }
  ~WidgetControl() override { delete widget_.data(); }
  void SetVisible(bool visible) override {
    visible_ = visible;
    if (!widget_) return;
    widget_->setVisible(visible);
    changed_();
  }
  bool Visible() const override { return visible_; }

 protected:
  QPointer<QWidget> widget_;
  bool visible_;
  std::function<void()> changed_;
};

using QtControl = WidgetControl<Control>;

QLineEdit* NewEdit(QWidget* parent, const EditDesc& desc) {
  auto* edit = new QLineEdit(parent);
  const Rect& r = desc.place;
  edit->setGeometry(r.left, r.top, r.width, r.height);
  edit->setReadOnly(true);  // selectable and copyable, not changeable
  edit->setContextMenuPolicy(Qt::NoContextMenu);  // the window's menu is the tray's
  edit->setToolTip(Display(desc.hint));
  edit->setFont(WindowsFont("MS Sans Serif", 11));
  return edit;
}

class QtEdit : public WidgetControl<Edit> {
 public:
  QtEdit(QWidget* parent, const EditDesc& desc, std::function<void()> changed)
      : WidgetControl(NewEdit(parent, desc), desc.visible, std::move(changed)) {}
  void SetText(const AnsiString& text) override {
    text_ = text;
    if (auto* edit = static_cast<QLineEdit*>(widget_.data())) {
      edit->setText(Display(text));
      edit->setCursorPosition(0);
      changed_();
    }
  }
  AnsiString Text() const override { return text_; }

 private:
  AnsiString text_;
};

}  // namespace

QtForm::QtForm(const WindowDesc& desc, const QIcon& icon, Guard guard, bool overlayAllowed)
    : window_(std::make_unique<StatusWindow>()),
      guard_(std::move(guard)),
      outerWidth_(desc.outerWidth),
      outerHeight_(desc.outerHeight),
      overlayAllowed_(overlayAllowed) {
  // Minimise and close, no maximise; a fixed size that the user cannot
  // change; on top of ordinary windows.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (desc.topMost) flags |= Qt::WindowStaysOnTopHint;
  window_->setWindowFlags(flags);
  window_->setWindowTitle(Display(desc.caption));
  window_->setWindowIcon(icon);
  window_->setFont(WindowsFont("MS Sans Serif", 11));
  window_->onClose = [this] { guard_([this] { Close(); }); };
  window_->onMenu = [this](const QPoint& at) {
    if (OnMenu) OnMenu(at);
  };
  window_->onMinimise = [this] {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    HideApplication();
  };
  SetOuterSize(outerWidth_, outerHeight_);
}

QtForm::~QtForm() = default;

void QtForm::SetOuterSize(int width, int height) {
  outerWidth_ = width;
  outerHeight_ = height;
  // The frame is the window manager's; its size is known once the window
  // has been shown, and until then the whole size is the client area's.
  QMargins frame;
  if (QWindow* w = window_->windowHandle()) frame = w->frameMargins();
  window_->setFixedSize(std::max(1, width - frame.left() - frame.right()),
                        std::max(1, height - frame.top() - frame.bottom()));
  Changed();
}

std::unique_ptr<Control> QtForm::AddGradient(const GradientDesc& desc) {
  auto* w = new GradientWidget(window_.get(), desc, nullptr);
  if (desc.fillClient) {
    window_->fillers.push_back(w);
    w->setGeometry(window_->rect());
  } else {
    w->setGeometry(desc.place.left, desc.place.top, desc.place.width, desc.place.height);
  }
  w->raise();
  return std::make_unique<QtControl>(w, desc.visible, [this] { Changed(); });
}

std::unique_ptr<Control> QtForm::AddGradientPanel(const GradientDesc& desc, const LabelDesc& label) {
  auto* w = new GradientWidget(window_.get(), desc, &label);
  window_->fillers.push_back(w);
  w->setGeometry(window_->rect());
  w->raise();
  return std::make_unique<QtControl>(w, desc.visible, [this] { Changed(); });
}

std::unique_ptr<Edit> QtForm::AddEdit(const EditDesc& desc) {
  return std::make_unique<QtEdit>(window_.get(), desc, [this] { Changed(); });
}

bool QtForm::Showing() const {
  if (overlayOn_) return overlay_->Shown();
  return window_->isVisible() && !window_->isMinimized();
}

void QtForm::Close() {
  HideApplication();
  if (OnClose) OnClose();
}

void QtForm::HideApplication() {
  if (overlay_) overlay_->Hide();
  window_->hide();
}

void QtForm::ShowApplication() {
  overlayOn_ = overlayWanted_ && OverlayConnected();
  if (overlayOn_) {
    window_->hide();
    overlay_->Show();
    return;
  }
  if (overlay_) overlay_->Hide();
  // The window manager may have hidden or minimised it behind Qt's back (a
  // scratchpad, another workspace): shown again from scratch, it comes
  // back wherever the manager had put it.
  if (window_->isVisible()) window_->hide();
  if (!placed_) {
    // Centred on the desktop the first time; afterwards where it was left.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect desk = screen->geometry();
      window_->move(std::max(0, desk.x() + (desk.width() - outerWidth_) / 2),
                    std::max(0, desk.y() + (desk.height() - outerHeight_) / 2));
    }
    placed_ = true;
  }
  window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
  // With the frame known now, the outer size is what the program set.
  SetOuterSize(outerWidth_, outerHeight_);
}

void QtForm::UseOverlay(bool on) {
  overlayWanted_ = on;
  // What shows, shows the way now wanted; the next show otherwise.
  if (Showing() && (on && OverlayConnected()) != overlayOn_) ShowApplication();
}

// Connected when the view is first to show, so that a start that never
// shows it (a refused one, or one that hands --setup over) never talks to
// the compositor; once: the compositor keeps its globals for the session.
bool QtForm::OverlayConnected() {
  if (!overlayTried_ && overlayAllowed_ && wayland::WaylandPlatform(QGuiApplication::platformName().toStdString())) {
    overlayTried_ = true;
    std::string why;
    overlay_ = wayland::LayerOverlay::Connect(*window_, why);
    if (overlay_) {
      overlay_->OnLost = [this] { guard_([this] { LoseOverlay(); }); };
      std::fprintf(stderr, "zemro2: the status view shows above all windows, at the top right corner "
                           "(wlr layer shell)\n");
    } else {
      std::fprintf(stderr, "zemro2: the status view is a plain window: %s\n", why.c_str());
    }
  }
  return overlay_ && !overlay_->Lost();
}

void QtForm::Changed() {
  if (overlayOn_) overlay_->Changed();
}

void QtForm::LoseOverlay() {
  if (!overlayOn_) return;
  const bool shown = overlay_->Shown();
  overlayOn_ = false;
  if (shown) ShowApplication();
}

}  // namespace plat::desktop
