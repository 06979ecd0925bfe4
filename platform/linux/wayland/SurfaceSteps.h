// The decisions of the desktop's two Wayland pieces, apart from the wire:
// the shape of a shared-memory buffer, which buffer a frame is drawn into,
// the steps of a layer surface's life, and what the shortcuts inhibitor's
// answers mean for the key map editor. No Wayland call in here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace plat::desktop::wayland {

// Qt's platform plugin by its name: "wayland", "wayland-egl", ...
bool WaylandPlatform(const std::string& qtPlatform);

// A buffer for a surface of width x height logical pixels on a screen
// whose device pixel ratio is `ratio`. The compositor takes whole buffer
// scales only, so a fractional ratio (1.25, 1.5) is drawn at the next whole
// one: the compositor shrinks it a little rather than blurring it up.
struct BufferShape {
  int scale = 1;
  int width = 0, height = 0;  // in the buffer's pixels
  int stride = 0;             // bytes per row, 4 per pixel
  std::size_t bytes = 0;
};
bool operator==(const BufferShape& a, const BufferShape& b);

// None for an empty surface, a ratio that is no number, or a buffer that no
// compositor takes (over 16384 pixels a side).
std::optional<BufferShape> ShapeFor(int width, int height, double ratio);

// The buffers made so far: their shape, and whether the compositor holds
// one still (from its attach until its release).
struct BufferUse {
  BufferShape shape;
  bool held = false;
};
// Where the next frame goes: a buffer that is free and of the shape, else a
// new one while fewer than `most` exist, else none until a release comes.
// Writing into a held buffer would show a half-drawn frame.
struct BufferChoice {
  enum class Kind { Reuse, Make, Wait } kind = Kind::Wait;
  std::size_t index = 0;  // of Reuse
};
BufferChoice ChooseBuffer(const std::vector<BufferUse>& buffers, const BufferShape& shape, std::size_t most);

// A layer surface from the program's show and hide, the compositor's
// configure and closed, and the program's changes of what it shows. A
// buffer attached before the first configure has been acknowledged is a
// protocol error that ends the connection, so nothing is drawn until then.
class LayerLife {
 public:
  enum class Step {
    None,
    Create,   // the surface and its role, committed without a buffer
    Draw,     // a frame into a buffer, attached and committed
    Commit,   // the surface committed as it is, which applies a configure
    Destroy,  // the role and the surface
  };
  Step Show();
  Step Hide();
  // The caller acknowledges every configure before acting on the step.
  Step Configured();
  Step Closed();
  Step Changed();
  // From Show until Hide or Closed, configured or not.
  bool Shown() const { return state_ != State::Hidden; }

 private:
  enum class State { Hidden, Waiting, Mapped };
  State state_ = State::Hidden;
};

// What the compositor said to the key map editor's request to keep its
// own shortcuts while a record waits, and whether the editor warns that a
// key may be taken by the desktop. A compositor may leave the request
// unanswered: sway where the user turned inhibiting off, GNOME while it
// asks the user. No answer in a while counts as a refusal until one comes.
class InhibitState {
 public:
  // `requested`: the inhibitor was asked for; false where the compositor
  // lacks the protocol or the window has no surface.
  void Begin(bool requested);
  void Active();
  void Inactive();
  // The time for an answer has run out.
  void Late();
  void End();
  bool Warns() const { return recording_ && answer_ == Answer::Refused; }

 private:
  enum class Answer { Waiting, Granted, Refused };
  bool recording_ = false;
  Answer answer_ = Answer::Waiting;
};

}  // namespace plat::desktop::wayland
