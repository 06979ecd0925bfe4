#include "platform/linux/wayland/LayerOverlay.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/linux/wayland/SurfaceSteps.h"
#include "wayland/layer-shell-client.h"

namespace plat::desktop::wayland {

namespace {

// Away from the output's edges, as a notification keeps.
constexpr int kMargin = 10;
// Two frames in flight are plenty for a view that changes a few times a
// second; a third covers a compositor that keeps one a while.
constexpr std::size_t kMostBuffers = 3;
// The name of the surface's kind, for the compositor's rules.
constexpr char kNamespace[] = "zemro2";

// A frame's memory, shared with the compositor.
struct Buffer {
  wl_buffer* buffer = nullptr;
  void* data = MAP_FAILED;
  BufferUse use;

  ~Buffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data != MAP_FAILED) ::munmap(data, use.shape.bytes);
  }
};

}  // namespace

struct LayerOverlay::Wire {
  QWidget& view;
  LayerOverlay* owner = nullptr;
  wl_display* display;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositorVersion = 0;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* shell = nullptr;
  std::uint32_t shellVersion = 0;

  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  QSize surfaceSize;
  std::vector<std::unique_ptr<Buffer>> buffers;
  LayerLife life;
  // A frame that waits for the loop's next turn, or for a buffer's release.
  bool frameQueued = false, frameWaits = false;
  bool lost = false;

  std::unique_ptr<QSocketNotifier> reads, writes;
  QObject context;

  Wire(QWidget& v, wl_display* d) : view(v), display(d) {}

  ~Wire() {
    reads.reset();
    writes.reset();
    DestroySurface();
    if (shell) {
      if (shellVersion >= 3)
        zwlr_layer_shell_v1_destroy(shell);
      else
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shell));
    }
    if (shm) wl_shm_destroy(shm);
    if (compositor) wl_compositor_destroy(compositor);
    if (registry) wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
  }

  // The globals that the overlay needs, at the versions it speaks.
  static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* w = static_cast<Wire*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !w->compositor) {
      w->compositorVersion = std::min<std::uint32_t>(version, 4);
      w->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, w->compositorVersion));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !w->shm) {
      w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0 && !w->shell) {
      w->shellVersion = std::min<std::uint32_t>(version, zwlr_layer_shell_v1_interface.version);
      w->shell = static_cast<zwlr_layer_shell_v1*>(
          wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, w->shellVersion));
    }
  }
  static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

  static void Configure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                        std::uint32_t) {
    auto* w = static_cast<Wire*>(data);
    // Our own size stands: with two adjacent anchors the compositor sends
    // back what was asked for.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    w->Do(w->life.Configured());
  }
  static void Closed(void* data, zwlr_layer_surface_v1*) {
    auto* w = static_cast<Wire*>(data);
    w->Do(w->life.Closed());
  }

  static void Released(void* data, wl_buffer* buffer) {
    auto* w = static_cast<Wire*>(data);
    for (auto& b : w->buffers)
      if (b->buffer == buffer) b->use.held = false;
    if (w->frameWaits) {
      w->frameWaits = false;
      w->QueueFrame();
    }
  }

  void Do(LayerLife::Step step) {
    switch (step) {
      case LayerLife::Step::Create: CreateSurface(); break;
      case LayerLife::Step::Draw: Draw(); break;
      case LayerLife::Step::Commit: wl_surface_commit(surface); break;
      case LayerLife::Step::Destroy: DestroySurface(); break;
      case LayerLife::Step::None: break;
    }
    Flush();
  }

  void CreateSurface() {
    static const zwlr_layer_surface_v1_listener listener = {&Configure, &Closed};
    surfaceSize = view.size();
    surface = wl_compositor_create_surface(compositor);
    // An empty input region: clicks go to the window below.
    wl_region* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
    layer = zwlr_layer_shell_v1_get_layer_surface(shell, surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                  kNamespace);
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    zwlr_layer_surface_v1_set_size(layer, static_cast<std::uint32_t>(surfaceSize.width()),
                                   static_cast<std::uint32_t>(surfaceSize.height()));
    zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_margin(layer, kMargin, kMargin, 0, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 0);
    // Committed without a buffer: the compositor answers with a configure.
    wl_surface_commit(surface);
  }

  void DestroySurface() {
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
    layer = nullptr;
    surface = nullptr;
    // The compositor lets go of a gone surface's buffers without a word.
    buffers.clear();
    frameWaits = false;
  }

  void QueueFrame() {
    if (frameQueued) return;
    frameQueued = true;
    QTimer::singleShot(0, &context, [this] {
      frameQueued = false;
      Do(life.Changed());
    });
  }

  void Draw() {
    if (view.size() != surfaceSize) {
      // A size of its own is set before the first configure only: anew.
      Do(life.Hide());
      Do(life.Show());
      return;
    }
    const double ratio = compositorVersion >= 3 ? view.devicePixelRatioF() : 1.0;
    const auto shape = ShapeFor(surfaceSize.width(), surfaceSize.height(), ratio);
    if (!shape) return;
    // Free buffers of another shape (the scale changed) are of no more use.
    buffers.erase(std::remove_if(buffers.begin(), buffers.end(),
                                 [&](const auto& b) { return !b->use.held && !(b->use.shape == *shape); }),
                  buffers.end());
    std::vector<BufferUse> uses;
    for (const auto& b : buffers) uses.push_back(b->use);
    BufferChoice choice = ChooseBuffer(uses, *shape, kMostBuffers);
    if (choice.kind == BufferChoice::Kind::Wait) {
      frameWaits = true;
      return;
    }
    if (choice.kind == BufferChoice::Kind::Make) {
      auto made = MakeBuffer(*shape);
      if (!made) return;
      buffers.push_back(std::move(made));
      choice.index = buffers.size() - 1;
    }
    Buffer& b = *buffers[choice.index];
    QImage image(static_cast<uchar*>(b.data), shape->width, shape->height, shape->stride, QImage::Format_RGB32);
    image.setDevicePixelRatio(shape->scale);
    {
      QPainter painter(&image);
      view.render(&painter);
    }
    if (compositorVersion >= 3) wl_surface_set_buffer_scale(surface, shape->scale);
    wl_surface_attach(surface, b.buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, surfaceSize.width(), surfaceSize.height());
    wl_surface_commit(surface);
    b.use.held = true;
  }

  std::unique_ptr<Buffer> MakeBuffer(const BufferShape& shape) {
    static const wl_buffer_listener listener = {&Released};
    const int fd = ::memfd_create("zemro2-status", MFD_CLOEXEC);
    if (fd < 0) return Refuse("no shared memory for the status view's frame");
    auto b = std::make_unique<Buffer>();
    b->use.shape = shape;
    if (::ftruncate(fd, static_cast<off_t>(shape.bytes)) == 0)
      b->data = ::mmap(nullptr, shape.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (b->data == MAP_FAILED) {
      ::close(fd);
      return Refuse("no shared memory for the status view's frame");
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(shape.bytes));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, shape.width, shape.height, shape.stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    wl_buffer_add_listener(b->buffer, &listener, this);
    return b;
  }

  std::unique_ptr<Buffer> Refuse(const char* what) {
    std::fprintf(stderr, "zemro2: %s: %s\n", what, std::strerror(errno));
    return nullptr;
  }

  // The events that came; a refused request or a compositor that went
  // shows here as an error of the display.
  void Read() {
    if (lost) return;
    if (wl_display_prepare_read(display) == 0 && wl_display_read_events(display) < 0) return Fail();
    if (wl_display_dispatch_pending(display) < 0) return Fail();
    Flush();
  }

  // What was asked goes out now; what the socket does not take yet goes
  // when it can.
  void Flush() {
    if (lost) return;
    if (wl_display_flush(display) >= 0) {
      if (writes) writes->setEnabled(false);
      return;
    }
    if (errno != EAGAIN) return Fail();
    if (!writes) {
      writes = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Write);
      QObject::connect(writes.get(), &QSocketNotifier::activated, &context, [this] { Flush(); });
    }
    writes->setEnabled(true);
  }

  void Fail() {
    if (lost) return;
    lost = true;
    const int error = wl_display_get_error(display);
    std::fprintf(stderr, "zemro2: the status view's Wayland connection failed (%s); the plain window takes over\n",
                 std::strerror(error ? error : EPIPE));
    if (reads) reads->setEnabled(false);
    if (writes) writes->setEnabled(false);
    // Shown() stays as it was, for the plain window to take over from.
    QTimer::singleShot(0, &context, [this] {
      if (owner && owner->OnLost) owner->OnLost();
    });
  }
};

std::unique_ptr<LayerOverlay> LayerOverlay::Connect(QWidget& view, std::string& why) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    why = "no Wayland display to connect to";
    return nullptr;
  }
  auto wire = std::make_unique<Wire>(view, display);
  static const wl_registry_listener listener = {&Wire::Global, &Wire::GlobalRemove};
  wire->registry = wl_display_get_registry(display);
  wl_registry_add_listener(wire->registry, &listener, wire.get());
  if (wl_display_roundtrip(display) < 0) {
    why = "the Wayland display did not answer";
    return nullptr;
  }
  if (!wire->shell || !wire->compositor || !wire->shm) {
    why = wire->shell ? "the compositor offers no shared memory" : "the compositor has no layer shell";
    return nullptr;
  }
  wire->reads = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
  QObject::connect(wire->reads.get(), &QSocketNotifier::activated, &wire->context, [w = wire.get()] { w->Read(); });
  std::unique_ptr<LayerOverlay> overlay(new LayerOverlay(std::move(wire)));
  overlay->wire_->owner = overlay.get();
  return overlay;
}

LayerOverlay::LayerOverlay(std::unique_ptr<Wire> wire) : wire_(std::move(wire)) {}

LayerOverlay::~LayerOverlay() = default;

void LayerOverlay::Show() {
  if (!wire_->lost) wire_->Do(wire_->life.Show());
}

void LayerOverlay::Hide() {
  if (!wire_->lost) wire_->Do(wire_->life.Hide());
}

bool LayerOverlay::Shown() const { return wire_->life.Shown(); }

void LayerOverlay::Changed() {
  if (!wire_->lost && wire_->life.Changed() == LayerLife::Step::Draw) wire_->QueueFrame();
}

bool LayerOverlay::Lost() const { return wire_->lost; }

}  // namespace plat::desktop::wayland
