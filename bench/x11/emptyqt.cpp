// The floor for the desktop program's start: a Qt program that does nothing
// but show an empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(250, 90);
  window.show();
  return QApplication::exec();
}
