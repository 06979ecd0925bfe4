// The floor for the desktop program's start: a Qt program that does nothing
// but show an empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(250, 90);
  // A name to find it by, as the editor's caption is.
  window.setWindowTitle("emptyqt");
  window.show();
  return QApplication::exec();
}
